// IPmsList: the generic list of the SNMP object model (lists of packets, of PDUs, of stream
// types), with iterator objects. The list takes over the caller's reference when an item is
// added and drops it (releases it, unless the list kind keeps its items alive) when the item
// leaves the list by a pop, clear or destruction.
#pragma once

class IPmsListIterator {
  protected:
    virtual ~IPmsListIterator() = default;
};

class IPmsList {
  public:
    virtual int push_front(void* item) = 0;  // -2 for null
    virtual int push_back(void* item) = 0;   // -2 for null
    virtual void pop_front() = 0;
    virtual void pop_back() = 0;
    virtual void clear() = 0;
    virtual int count() const = 0;
    // A new iterator at the first item.
    virtual IPmsListIterator* create_iterator(int* err) = 0;
    virtual void reset_iterator(IPmsListIterator* iterator) = 0;
    virtual void release_iterator(IPmsListIterator* iterator) = 0;
    // The item at the position; null at the end.
    virtual void* current(IPmsListIterator* iterator) const = 0;
    virtual void next(IPmsListIterator* iterator) = 0;
    // Unlinks the item at the position without dropping it and moves to the following item.
    // Whenever an item leaves the list (remove_at, a pop, clear), every iterator standing on it
    // moves on to the following item: no iterator is left on an erased item. An iterator is
    // used only with the list that made it; another list treats it as standing at the end.
    virtual void remove_at(IPmsListIterator* iterator) = 0;
    virtual IPmsList* as_object() = 0;
    virtual void release() = 0;

  protected:
    virtual ~IPmsList() = default;
};

using IPmsSnmpPacketList = IPmsList;  // items: IPmsSnmpPacket*
using IPmsPduList = IPmsList;         // items: IPmsPdu*

// A list whose items leave through drop (null: items are never released).
IPmsList* pms_create_list(void (*drop)(void* item), int* err);
IPmsSnmpPacketList* pms_create_snmp_packet_list(int* err);
IPmsPduList* pms_create_pdu_list(int* err);

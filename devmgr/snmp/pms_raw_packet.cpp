/*
 * Manages the single block a raw packet holds and frees it with the function that matches its
 * origin. Blocks enter through attach or allocate together with an owner kind, which release later
 * reads; detach ends the ownership without freeing.
 */
#include "devmgr/snmp/pms_raw_packet.h"

#include <cstdlib>
#include <new>

#include "devmgr/snmp/pms_status.h"

void PmsRawPacket::attach(uint8_t* block, int size, int owner_kind) {
    // Attaching the block already held takes its new size and owner; it is not freed first.
    if (block == nullptr || block != block_) release();
    block_ = block;
    // A null block or a negative size gives capacity 0, so the message length cannot go below
    // zero.
    capacity_ = block == nullptr || size < 0 ? 0 : size;
    owner_ = owner_kind;
    mark_ = 0;
}

uint8_t* PmsRawPacket::detach(int* size) {
    uint8_t* block = block_;
    if (size != nullptr) *size = capacity_;
    block_ = nullptr;
    capacity_ = mark_ = 0;
    return block;
}

void PmsRawPacket::release() {
    if (block_ != nullptr) {
        if (owner_ == PMS_RAW_OWNER_CRT) {
            std::free(block_);
        } else {
            delete[] block_;
        }
    }
    block_ = nullptr;
    capacity_ = mark_ = 0;
}

bool PmsRawPacket::allocate(int size) {
    if (size < 0) return false;
    if (block_ != nullptr && owner_ == PMS_RAW_OWNER_LIBRARY && capacity_ == size) {
        mark_ = 0;  // the same size again: keep the block
        return true;
    }
    // Allocated before attach frees the old block, so a failure leaves the packet unchanged. Size
    // 0 still gets a block of one byte.
    auto* block = new (std::nothrow) uint8_t[size == 0 ? 1 : static_cast<size_t>(size)];
    if (block == nullptr) return false;
    attach(block, size, PMS_RAW_OWNER_LIBRARY);
    return true;
}

void PmsRawPacket::set_mark(int offset) {
    mark_ = offset < 0 ? 0 : offset > capacity_ ? capacity_ : offset;
}

PmsRawPacket* pms_create_raw_packet(int* err) {
    auto* raw = new (std::nothrow) PmsRawPacket;
    if (err != nullptr) *err = raw == nullptr ? PMS_E_MEMORY : PMS_OK;
    return raw;
}

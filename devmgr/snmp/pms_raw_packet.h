// The raw packet: the byte block that carries one encoded SNMPv1/v2c message between the codec,
// the transport registry and the request session. The encoder writes backwards from the end of
// the block, so the message is the bytes from the mark to the end of the block.
#pragma once

#include <cstdint>
#include <span>

inline constexpr int PMS_RAW_OWNER_LIBRARY = 1;  // block from the library's allocator (new[])
inline constexpr int PMS_RAW_OWNER_CRT = 2;      // block from malloc (received datagrams)

class PmsRawPacket {
  public:
    PmsRawPacket() = default;
    ~PmsRawPacket() { release(); }
    PmsRawPacket(const PmsRawPacket&) = delete;
    PmsRawPacket& operator=(const PmsRawPacket&) = delete;

    void destroy() { delete this; }
    // Takes the block (releasing the previous one unless it is the same block); the mark goes
    // to its start.
    void attach(uint8_t* block, int size, int owner_kind);
    // Gives the block up without freeing it.
    uint8_t* detach(int* size);
    // Frees the block the way its owner kind says.
    void release();
    uint8_t* block() { return block_; }
    const uint8_t* block() const { return block_; }
    int capacity() const { return capacity_; }
    // A new block of the library's allocator; false when memory runs out or size < 0.
    bool allocate(int size);
    const uint8_t* mark() const { return block_ == nullptr ? nullptr : block_ + mark_; }
    // Places the mark at that offset (clamped to the block).
    void set_mark(int offset);
    int message_length() const { return capacity_ - mark_; }
    std::span<const uint8_t> message() const {
        return {block_ == nullptr ? nullptr : block_ + mark_,
                static_cast<size_t>(message_length())};
    }

  private:
    uint8_t* block_ = nullptr;
    int capacity_ = 0;
    int mark_ = 0;
    int owner_ = PMS_RAW_OWNER_LIBRARY;
};

PmsRawPacket* pms_create_raw_packet(int* err);

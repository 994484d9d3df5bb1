// Test seams of the request session: the millisecond clock its time limits are measured with,
// the count of tries of an exchange, and the rule by which an answer's sender is accepted.
#pragma once

#include <cstdint>

#include "devmgr/transport/network_address.h"

// Milliseconds of a monotonic clock.
using PmsTickSource = int64_t (*)();
// Replaces the clock of the sessions' time limits; null gives the steady clock back.
void pms_set_session_tick_source(PmsTickSource source);

// The tries of an exchange: the first send and `retries` more (a negative count gives one).
// Counted without overflow for every int, also for INT_MAX retries.
class PmsTries {
  public:
    explicit PmsTries(int retries, int first_attempt = 0)
        : attempt_(static_cast<uint32_t>(first_attempt < 0 ? 0 : first_attempt)),
          last_(static_cast<uint32_t>(retries < 0 ? 0 : retries)) {}
    bool more() const { return !done_ && attempt_ <= last_; }
    int attempt() const { return static_cast<int>(attempt_); }
    void next() {
        if (attempt_ >= last_) {
            done_ = true;
        } else {
            ++attempt_;
        }
    }

  private:
    uint32_t attempt_;
    uint32_t last_;
    bool done_ = false;
};

// Whether a datagram from `sender` can answer a request sent to `destination`: the same
// address and protocol and the same port, a port of 0 on either side included.
bool pms_is_answer_sender(const IPmcNetworkAddress* destination, const IPmcNetworkAddress* sender);

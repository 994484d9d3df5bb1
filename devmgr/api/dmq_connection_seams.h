// Test and fuzzing seam of the device reads: a connection that answers from given rows and
// values instead of asking the device.
#pragma once

#include "devmgr/api/dmq_connection.h"

// From now on `connection` walks and GETs through `answers` (null: the device again). The
// answers must outlive the connection's reads.
void dmq_answer_reads_with(DmqConnection& connection, const IDmqDeviceReads* answers);

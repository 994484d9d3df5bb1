// The stored page player: reads one command run of a stored page and calls
// the host-based library once per command, as the encoder does in mode 1.
#pragma once

#include <cstdint>

struct PDL_ENCODER;

// Plays the current command run of the page BeginPageReplay positioned.
// In the mode that writes only the byte form into a file (3) the run's
// bytes are written as they stand instead, the library not called; in the
// mode that calls the library and writes the byte form (4) each command
// the library took is also written as it stands.
// 0: the run ended normally; -1 read failure; -3 invalid command (also a
// command cut off by the run's end or claiming more bytes than the run
// holds); -4 a command that failed or was rejected.
int PlayStoredCommands(PDL_ENCODER* encoder, uint32_t bufferSize, uint8_t* buffer);

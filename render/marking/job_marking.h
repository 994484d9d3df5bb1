// The render core's side of the marking pass: the outside marking module
// reached through the marking wrappers (one handle per pass, the job's
// setting items by ID, the job's two marking blocks, the job's texts), and
// the marked copies sent to the spooler: the first into the job itself,
// each further copy as a RAW job of its own beside it.
//
// And the end of a job stored whole for marking: the stored file goes
// through the marking pass, each copy with the document monitor's
// registration text, and is deleted afterwards; a job stored whole without
// marked copies goes to its folder destination as it is.
#pragma once

#include "render/marking/veritag_pass.h"

struct RENDER_PDEV;

// The process's binding (it keeps no state of its own).
MarkingServices* JobMarkingServices();

// Whether the job's marking values ask for marked copies of the job stored
// whole (and the job has the marking block the pass takes).
bool AsksForMarkedCopies(RENDER_PDEV* pdev);

// Hands the stored job (the folder-store temporary file the record names,
// job header and trailer included) to the job's folder destination: the
// device keeps the job in its folder box by the job header, so the bytes go
// whole into the job's own spool output, with the job strings filled. The
// file and its name are gone afterwards in every case. 0, or -1 when the
// job strings, the file or a write failed.
int CopyToFolderDestination(RENDER_PDEV* pdev);

// Sends the stored job (the folder-store temporary file the record names)
// through the marking pass when the job's marking values ask for marked
// copies, and deletes the file. 0 when every copy went out; -1 when the job
// asks for no marked copies (the stored output has nowhere else to go) or
// the pass failed. The file and its name are gone either way.
int SendStoredJobMarked(RENDER_PDEV* pdev);

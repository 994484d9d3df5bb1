// The page store's temporary files left without a record: a job killed after
// its file was made and before the file was recorded (see temp_file_records.h)
// leaves an empty "QZP*.tmp" file that no record names.
#pragma once

// Deletes, in the user's temporary folder, every empty "QZP*.tmp" file that no
// record names and no one holds open. A file with any byte in it is never
// touched: the job that owns it may still be using it. The number deleted.
int SweepUnrecordedTempFiles();

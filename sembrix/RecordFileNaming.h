#pragma once
// Where record (MP4) and snapshot (JPEG) files go: one folder per kind of file, per day,
// per device and per channel under a root the host chooses, with names made of the time
// and the record type:
//
//   <root>/manual_record/20240501/<folder>/<channel>/093015-Manual.mp4
//   <root>/snap/20240501/<folder>/<channel>/0501-09'30'15-Snap.jpg
//
// Callers may write paths with "\" or "/"; results use the platform's separator. The
// folder and channel pieces often come from devices (channel and device names): they are
// made into single folder names, so no piece can climb out of the root or reach another
// folder.

#include "sembrix/SembrixExport.h"
#include "sembrix/SembrixTypes.h"

enum Record_Type : int {
    RECORD_MANUAL = 0,
    RECORD_SCHEDULED = 1,
    RECORD_ALARM = 2,
    RECORD_SNAPSHOT = 3,
    RECORD_ALARM_IN_MANUAL = 4,  // an alarm that interrupted a manual record
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" {

// "Manual", "Sched", "Alarm", "Snap", "Alarm" for types 0 to 4; "Sched" for any other.
SEMBRIX_EXPORT CString FormatRecType(int type);

// The full path of a new file of record type `type` at the current local time, creating
// its folders. A folder that cannot be created does not stop it: the path is returned all
// the same (StartRecord tries again; a snapshot with no folder is dropped).
SEMBRIX_EXPORT CString FormatNewFile(CString root, CString folder, CString channel, int type);

}  // extern "C"
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

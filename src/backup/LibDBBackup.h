// Backup, restore and compaction of the forms database through the database server's backup
// and restore services, and the backup and restore jobs of the log window; checksum files; ZIP
// archives of backup sets that carry the product version; unique names, page buffers; the scope
// every job runs in (the job lock, the sweep, the names held) and the servers it stops while
// jobs work. Each role has its unit; this header gathers them.
#pragma once

#include "LibBackupList.h"
#include "LibDBChecksum.h"
#include "LibDBJobScope.h"
#include "LibDBJobs.h"
#include "LibDBPaths.h"
#include "LibDBServers.h"

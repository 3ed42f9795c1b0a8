// Backup, restore and compaction of the forms database through the database server's backup
// and restore services, and the backup and restore jobs of the log window; checksum files; ZIP
// archives of backup sets that carry the product version; unique names, page buffers; and stopping
// the suite's plug-in servers (and around a restore's final swap the database server) while the
// database work runs. Each role has its unit; this header gathers them.
#pragma once

#include "LibBackupList.h"
#include "LibDBChecksum.h"
#include "LibDBJobs.h"
#include "LibDBPaths.h"
#include "LibDBServers.h"

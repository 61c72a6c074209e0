// The schema of a results database the writer opens (results_schema.h):
// made for an empty file, brought up to this version for a file of an
// earlier one. Both run inside the writer's opening transaction, so a file
// is upgraded whole or not at all.
#pragma once

#include <sqlite3.h>

#include <string>

#include "result_recorder/results_schema.h"

// Creates the schema of this version in an empty database.
bool createResultsSchema(sqlite3* database, std::string& error);

// Upgrades a database of the earlier version `state` names (kVersion1 to
// kVersion3) to this one, filling the new tables from its stored rows;
// other states are left as they are. False with the reason in error.
bool upgradeResultsSchema(sqlite3* database, ESchemaState state, std::string& error);

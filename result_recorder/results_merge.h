// result_recorder --merge [--overwrite] TARGET SHARD...: combines shard
// databases (each one re-analysis of a stretch of days) into TARGET, created
// when missing. Every shard must be a results database of this schema
// version; shards whose times overlap each other or rows already in TARGET
// are refused unless --overwrite, which lets a later shard's row replace an
// earlier one of the same time. Rows are stored through the results writer
// in time order, shard after shard, so what the writer derives from the
// sequence of records comes out as from one run. Returns the exit status.
#pragma once

#include <string>
#include <vector>

int mergeShards(const std::string& target, const std::vector<std::string>& shards, bool overwrite);

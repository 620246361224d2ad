/*
 * Routes the .history index's JSON reading and pretty writing through the generic record layer.
 */
#include "model/vault.hpp"

#include "model/record_json.hpp"

namespace velk {

HistoryIndex HistoryIndex::from_json(std::string_view text) { return record::from_json<HistoryIndex>(text); }

std::string HistoryIndex::to_json_pretty() const { return record::to_json_pretty(*this); }

}  // namespace velk

#include "framework/processor/ParamManager.h"

namespace vantrel
{
ParamManager::ParamManager (std::int32_t countArgument) : ParamList (countArgument) {}

// Preset records go first; the ParamList part then deletes the parameters.
ParamManager::~ParamManager() = default;
} // namespace vantrel

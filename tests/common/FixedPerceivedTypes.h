#pragma once

// A system that knows exactly the given extensions and perceived types, in
// the given order, for building the extension catalogue without the
// machine's MIME database.

#include <utility>
#include <vector>

#include "platform/PerceivedTypes.h"

namespace testutil {

class TFixedPerceivedTypes : public TPerceivedTypeSource
{
public:
    explicit TFixedPerceivedTypes(std::vector<sPerceivedType> types = {}) : types_(std::move(types)) {}
    std::vector<sPerceivedType> PerceivedTypes() const override { return types_; }

private:
    std::vector<sPerceivedType> types_;
};

} // namespace testutil

/*
 * Finds an embedded sound by exact, case-sensitive name, scanning the generated table in order;
 * null or unknown names give nullptr.
 */
#include "samples/EmbeddedResources.h"

#include <cstring>

namespace mavik
{

const EmbeddedResource* findEmbeddedResource (const char* name) noexcept
{
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < numEmbeddedResources; ++i)
        if (std::strcmp (embeddedResourceTable[i].name, name) == 0)
            return &embeddedResourceTable[i];
    return nullptr;
}

} // namespace mavik

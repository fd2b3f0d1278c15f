#include "samples/FlexCurves.h"

namespace mavik
{

void FlexCurves::update()
{
    const int length = lengthSamples.load();
    if (length <= 0)
        return;
    ampEnvelope.update (ampPoints, length);
    pitchEnvelope.update (pitchPoints, length);
}

} // namespace mavik

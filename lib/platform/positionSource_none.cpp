#include "platform/positionSource.h"

namespace position_source {

// Built where Qt Positioning is not (the Windows build: its Windows back end needs a toolchain of
// another maker); such a counter sends its requests without a position, as one whose source
// never answers.
void lookUp(int, std::function<void(Answer)> done)
{
    done(Answer { .failure = "No location source is available",
                  .permission = QStringLiteral("unableToDetermine") });
}

} // namespace position_source

// libFuzzer target: any reply the announcement service might send (see AnnouncementChecks.h).
#include "AnnouncementChecks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (! announcementReplyIsHandled (data, size))
        std::abort();
    return 0;
}

// libFuzzer target of the news feed's parsing: any bytes as the downloaded RSS document. The parse
// must end with a map, never with an access outside the data, a throw or a loop; every item kept
// has a valid date whose milliseconds since the epoch are its key, and that key is not 0.
#include "app/NewsContainer.h"

#include "../../formats/fuzz/FuzzInput.h"

#include <cstdint>
#include <cstdlib>

using namespace Orvex::GUI;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray feed = quietFuzzInput(data, size);
    const NewsContainer::Items items = NewsContainer::parse(feed);
    for (const auto& [key, item] : items) {
        if (key == 0 || !item || !item->date.isValid() || item->date.toMSecsSinceEpoch() != key || item->read)
            std::abort();
    }
    return 0;
}

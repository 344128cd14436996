/*
 * Feeds each libFuzzer input through the JSON-to-Markdown conversion checks.
 */
#include "ConversionFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    scrivo::fuzzing::jsonToMarkdown(data, size);
    return 0;
}

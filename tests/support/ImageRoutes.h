#pragma once

#include "support/FakeService.h"

namespace scrivo::testing {

// The service's image upload on `fake`:
//   POST /api/v1/image  a JSON body whose "image" is a PNG data URL: 201 with
//                       {"url": "https://cdn.<service host>/image/upload/<n>.png",
//                        "bytes": the PNG's size}; anything else: 400
void addImageRoutes(FakeService &fake);

} // namespace scrivo::testing

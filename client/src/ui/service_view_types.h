#pragma once
// The views over the client's background services: the update banner and
// settings, report downloads and preview, the image field, the caller-ID
// button and its popover, and the data-export page.

namespace rv {

void registerServiceViewTypes(const char* uri);

}  // namespace rv

#pragma once
// What the frame does with a request body once it has been read: undoing its
// Content-Encoding within the body limit, and splitting multipart form data
// into the request's files.
#include <httplib.h>

#include <string>

namespace pos::api::http {

enum class BodyOutcome { Ok, TooLarge, Malformed, UnsupportedEncoding };

// Replaces body with its decoded form (gzip, deflate, br; none or "identity"
// leave it as it is). Decoding stops as soon as the output passes limit, so a
// small compressed body cannot grow into a large one in memory.
BodyOutcome DecodeContentEncoding(const std::string& encoding, std::string& body, size_t limit);

// Fills files from a multipart/form-data body with the given Content-Type.
// Returns false when the body does not follow the format.
bool ParseMultipartFormData(const std::string& contentType, const std::string& body,
                            httplib::MultipartFormDataMap& files);

}  // namespace pos::api::http

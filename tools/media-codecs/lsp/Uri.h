// SPDX-License-Identifier: Apache-2.0
// file: URIs and the paths they name. Only local files take part in a load:
// a URI of another scheme, or of another host than "localhost", names no
// path.
#pragma once

#include <string>

namespace mediacodecs::lsp {

// The absolute path of a file: URI, percent-decoded; "" when uri is not a
// file: URI of this machine, or when its path is not absolute or decodes to
// a NUL byte.
std::string pathOfUri(const std::string& uri);

// The file: URI of an absolute path: every byte but the unreserved ones and
// "/" percent-encoded.
std::string uriOfPath(const std::string& path);

}  // namespace mediacodecs::lsp

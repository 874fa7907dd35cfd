// SPDX-License-Identifier: Apache-2.0
// The fields of protocol parameters, read with their types and ranges
// checked. The protocol's integer runs from -2^31 to 2^31 - 1 and its
// uinteger from 0 to 2^31 - 1; a JSON number written with a fraction or an
// exponent is neither, however round its value. A field that is missing or
// of another type or range throws InvalidParams naming it ("position.line
// must be an integer from 0 to 2147483647"), which the server answers with
// InvalidParams (-32602) for a request, and for a notification by dropping
// it before anything changed. A position beyond its line or beyond the
// document is valid: the protocol clamps it to the end of the line or of
// the document (see Positions.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/Positions.h"

namespace mediacodecs::lsp {

class InvalidParams : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// The member name of object, which is named where ("textDocument", or ""
// for the params themselves); throws when object is no object or lacks it.
const nlohmann::json& field(const nlohmann::json& object, const char* name,
                            const std::string& where);
// The member as a protocol integer, uinteger, string or boolean.
int32_t integerField(const nlohmann::json& object, const char* name, const std::string& where);
uint32_t uintegerField(const nlohmann::json& object, const char* name, const std::string& where);
const std::string& stringField(const nlohmann::json& object, const char* name,
                               const std::string& where);
// fallback when the member is missing or null.
bool booleanField(const nlohmann::json& object, const char* name, const std::string& where,
                  bool fallback);
// The member as an array (each element is then read by the caller).
const nlohmann::json& arrayField(const nlohmann::json& object, const char* name,
                                 const std::string& where);
// The member as a Position {line, character}.
Position positionField(const nlohmann::json& object, const char* name, const std::string& where);
// position itself, named where, as a Position.
Position positionValue(const nlohmann::json& position, const std::string& where);

// where + "." + name, or name alone at the top.
std::string fieldPath(const std::string& where, const char* name);

}  // namespace mediacodecs::lsp

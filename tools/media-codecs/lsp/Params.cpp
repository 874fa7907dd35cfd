// SPDX-License-Identifier: Apache-2.0
#include "lsp/Params.h"

#include <limits>

namespace mediacodecs::lsp {

using Json = nlohmann::json;

namespace {

// Held as int64_t, although the values are those of int32_t, so that wholeField can compare a
// 64-bit number with them before its callers narrow it.
constexpr int64_t kIntegerMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntegerMax = std::numeric_limits<int32_t>::max();

// Marked noreturn because callers go on to use the value directly after a failed check would have
// called this.
[[noreturn]] void invalid(const std::string& where, const char* name, const char* must) {
    throw InvalidParams(fieldPath(where, name) + " must be " + must);
}

// The member as a whole number within [low, high]; a float, a string or a
// number outside the range throws.
int64_t wholeField(const Json& object, const char* name, const std::string& where, int64_t low,
                   const char* must) {
    const Json& value = field(object, name, where);
    // nlohmann's is_number_integer also holds for unsigned numbers, so these come first: 2^63 read
    // as int64_t would turn negative before the range check. low needs no test here, since both
    // callers pass 0 or less.
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > static_cast<uint64_t>(kIntegerMax)) invalid(where, name, must);
        return static_cast<int64_t>(value.get<uint64_t>());
    }
    if (!value.is_number_integer()) invalid(where, name, must);
    const auto number = value.get<int64_t>();
    // A -1 reaches this test as a signed number: it fails for a uinteger, where low is 0, and
    // passes for an integer, where low is -2^31.
    if (number < low || number > kIntegerMax) invalid(where, name, must);
    return number;
}

}  // namespace

std::string fieldPath(const std::string& where, const char* name) {
    return where.empty() ? std::string(name) : where + "." + name;
}

// The result refers into object, so it must not be kept longer than object lives.
const Json& field(const Json& object, const char* name, const std::string& where) {
    if (!object.is_object()) {
        throw InvalidParams((where.empty() ? std::string("params") : where) + " must be an object");
    }
    const auto it = object.find(name);
    if (it == object.end()) throw InvalidParams(fieldPath(where, name) + " is missing");
    return *it;
}

int32_t integerField(const Json& object, const char* name, const std::string& where) {
    return static_cast<int32_t>(
        wholeField(object, name, where, kIntegerMin, "an integer from -2147483648 to 2147483647"));
}

uint32_t uintegerField(const Json& object, const char* name, const std::string& where) {
    return static_cast<uint32_t>(
        wholeField(object, name, where, 0, "an integer from 0 to 2147483647"));
}

const std::string& stringField(const Json& object, const char* name, const std::string& where) {
    const Json& value = field(object, name, where);
    if (!value.is_string()) invalid(where, name, "a string");
    return value.get_ref<const std::string&>();
}

bool booleanField(const Json& object, const char* name, const std::string& where, bool fallback) {
    // Called only for its throw: a container of the wrong type is an error even though a missing
    // member is not.
    if (!object.is_object()) field(object, name, where);
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) invalid(where, name, "true or false");
    return it->get<bool>();
}

const Json& arrayField(const Json& object, const char* name, const std::string& where) {
    const Json& value = field(object, name, where);
    if (!value.is_array()) invalid(where, name, "an array");
    return value;
}

Position positionField(const Json& object, const char* name, const std::string& where) {
    // Handing down the joined path makes an error name "position.line" rather than just "line".
    return positionValue(field(object, name, where), fieldPath(where, name));
}

Position positionValue(const Json& position, const std::string& where) {
    // Braced initializers are evaluated left to right, so when both members are bad the error
    // names line.
    return Position{uintegerField(position, "line", where),
                    uintegerField(position, "character", where)};
}

}  // namespace mediacodecs::lsp

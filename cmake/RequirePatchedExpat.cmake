# SPDX-License-Identifier: Apache-2.0
# Included script (not a find module): finds the system expat and refuses a
# build without the big-token fix: without it expat rescans a large token on
# every 512-byte block, which makes a long attribute quadratic to load.
# XML_SetReparseDeferralEnabled marks the fix (Debian's 2.5.0-1+deb12u2 and
# newer, upstream 2.6 and newer).
find_package(EXPAT REQUIRED)
include(CheckSymbolExists)
include(CMakePushCheckState)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_INCLUDES ${EXPAT_INCLUDE_DIRS})
set(CMAKE_REQUIRED_LIBRARIES ${EXPAT_LIBRARIES})
check_symbol_exists(XML_SetReparseDeferralEnabled "expat.h" QUILLSTREAM_EXPAT_HAS_REPARSE_DEFERRAL)
cmake_pop_check_state()
if(NOT QUILLSTREAM_EXPAT_HAS_REPARSE_DEFERRAL)
  unset(QUILLSTREAM_EXPAT_HAS_REPARSE_DEFERRAL CACHE)
  message(FATAL_ERROR
    "The expat found (${EXPAT_INCLUDE_DIRS}) lacks XML_SetReparseDeferralEnabled: it is a build "
    "without the big-token and entity-chain security fixes. Install libexpat1-dev "
    "2.5.0-1+deb12u2 or newer (scripts/install-deps does this).")
endif()

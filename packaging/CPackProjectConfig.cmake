# SPDX-License-Identifier: Apache-2.0
# Read by cpack before it builds a package. A Debian package installs under
# /usr, and the library directory (lib/<multiarch>) and the tool's library
# search path are chosen when the tree is configured, so the tree must have
# been configured for that prefix.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "Debian packages install under /usr, but this tree was configured for "
                      "${CPACK_PACKAGING_INSTALL_PREFIX}: configure a tree with "
                      "-DCMAKE_INSTALL_PREFIX=/usr to build them")
endif()
# What ships is built with Debian's flags, its hardening included.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_QUILLSTREAM_DEBIAN_BUILDFLAGS)
  message(FATAL_ERROR "Debian packages are built with Debian's compiler and linker flags, but "
                      "this tree was built without them: configure a tree with "
                      "-DQUILLSTREAM_DEBIAN_BUILDFLAGS=ON to build them")
endif()

# Each package's description starts with its own summary line; the project's
# one-line description would otherwise be put above it.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)

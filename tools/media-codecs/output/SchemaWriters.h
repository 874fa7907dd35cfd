// SPDX-License-Identifier: Apache-2.0
// The schema of the configuration vocabulary in the three languages XML
// tools read: XML Schema 1.0, RELAX NG (XML syntax) and a DTD, each written
// from one SchemaModel. What XML Schema 1.0 cannot say (a name defined
// twice, a Limit's attributes depending on its name) stays with check; the
// documentation of each element names those rules. A DTD says only which
// elements and attributes there are: no value patterns.
#pragma once

#include <ostream>
#include <string>

#include "output/SchemaModel.h"

namespace mediacodecs {

enum class SchemaFormat { kXsd, kRng, kDtd };

// The file name the schema is shipped under ("media-codecs.xsd", ...).
const char* schemaFileName(SchemaFormat format);

void writeSchema(const SchemaModel& model, SchemaFormat format, std::ostream& out);

}  // namespace mediacodecs

// SPDX-License-Identifier: Apache-2.0
// schema: the configuration vocabulary as XML Schema, RELAX NG or a DTD,
// for generic XML editors and validators.

#include <iostream>
#include <ostream>
#include <string>

#include "cli/Subcommands.h"
#include "output/SchemaModel.h"
#include "output/SchemaWriters.h"

namespace mediacodecs {

namespace {

// Builds the whole model before choosing a format, so the three formats are written from the same
// description.
int runSchema(const Parsed& parsed, std::ostream& out) {
    const SchemaModel model = buildSchemaModel();
    // Checked before anything goes to out, so a model with a problem leaves no partial schema on
    // standard output, only the message on standard error and status 2.
    if (!model.problem.empty()) {
        std::cerr << "media-codecs: cannot write the schema: " << model.problem << '\n';
        return kExitTrouble;
    }
    const std::string format = parsed.value("--format", "xsd");
    // XSD is the fallback: "rng" gives kRng, "dtd" gives kDtd, and "xsd" or no option at all gives
    // kXsd. A format added to the list in schemaCommand needs its own branch here, or it would be
    // written as XSD.
    writeSchema(model,
                format == "rng"   ? SchemaFormat::kRng
                : format == "dtd" ? SchemaFormat::kDtd
                                  : SchemaFormat::kXsd,
                out);
    return 0;
}

}  // namespace

Command schemaCommand() {
    return Command{
        "schema",
        "Print a schema of the configuration files for XML editors and validators",
        {"[--format xsd|rng|dtd]"},
        {valueOption("--format", "FORMAT",
                     "xsd (XML Schema 1.0, the default), rng (RELAX NG) or dtd",
                     {"xsd", "rng", "dtd"})},
        {},
        {"Prints the elements each section of a configuration file accepts, each element's "
         "attributes, the spellings of booleans and the shapes of limit values, with what each "
         "element and attribute does, as the library and check know them. A schema cannot "
         "say what depends on other elements (a name defined twice, a Limit's attributes "
         "depending on its name, a cycle of includes): check finds those. The DTD gives the "
         "elements and attributes only."},
        {"0  printed", "2  bad usage, output that cannot be written"},
        runSchema};
}

}  // namespace mediacodecs

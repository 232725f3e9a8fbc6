/*
 * Builds a QGIS style document as one string, in which only the font family varies. Fixed XML
 * literals are joined in document order, with the escaped family and six data-defined label
 * properties set between them. The elements opened in one literal are closed in a later one, so
 * the pieces can't be reordered on their own. Features are split by their labelled field, which
 * picks both their symbol and whether their name is shown.
 */
#include "mapgeo/style.h"

namespace {

// A data-defined property of the labels bound to a field or an expression.
std::string bound(const char* property, const char* type, const char* key, const char* value) {
  // The arguments go into the XML as they are, so they must already be fit for a double-quoted
  // attribute. Here type "2" goes with the key "field" and "3" with "expression"; the two have to
  // agree.
  return std::string("          <Option type=\"Map\" name=\"") + property +
         "\">\n"
         "            <Option type=\"bool\" name=\"active\" value=\"true\"/>\n"
         "            <Option type=\"QString\" name=\"" +
         key + "\" value=\"" + value +
         "\"/>\n"
         "            <Option type=\"int\" name=\"type\" value=\"" +
         type +
         "\"/>\n"
         "          </Option>\n";
}

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again. Apostrophes pass unchanged, which a double-quoted attribute allows. Bytes of multi-byte
// UTF-8 characters never equal the four tested, so they are copied whole.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string qgis_style(const std::string& family) {
  // Each rule's symbol attribute refers to a symbol by name: "0" is the fill for labelled
  // features, "1" the marker for the others.
  std::string out =
      "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
      "<qgis version=\"3.22\" labelsEnabled=\"1\" styleCategories=\"Symbology|Labeling\">\n"
      "  <renderer-v2 type=\"RuleRenderer\" symbollevels=\"0\" forceraster=\"0\" "
      "enableorderby=\"0\">\n"
      "    <rules key=\"root\">\n"
      "      <rule key=\"label\" symbol=\"0\" label=\"labelled\" "
      "filter=\"&quot;labelled&quot;\"/>\n"
      "      <rule key=\"place\" symbol=\"1\" label=\"unlabelled\" "
      "filter=\"NOT &quot;labelled&quot;\"/>\n"
      "    </rules>\n"
      "    <symbols>\n"
      "      <symbol type=\"fill\" name=\"0\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">\n"
      "        <layer class=\"SimpleFill\" enabled=\"1\" locked=\"0\" pass=\"0\">\n"
      "          <prop k=\"color\" v=\"230,238,252,160\"/>\n"
      "          <prop k=\"outline_color\" v=\"51,102,204,255\"/>\n"
      "          <prop k=\"outline_width\" v=\"0.2\"/>\n"
      "          <prop k=\"outline_width_unit\" v=\"MM\"/>\n"
      "          <prop k=\"style\" v=\"solid\"/>\n"
      "        </layer>\n"
      "      </symbol>\n"
      "      <symbol type=\"marker\" name=\"1\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">\n"
      "        <layer class=\"SimpleMarker\" enabled=\"1\" locked=\"0\" pass=\"0\">\n"
      "          <prop k=\"name\" v=\"circle\"/>\n"
      "          <prop k=\"color\" v=\"200,40,40,255\"/>\n"
      "          <prop k=\"size\" v=\"1\"/>\n"
      "          <prop k=\"size_unit\" v=\"MM\"/>\n"
      "        </layer>\n"
      "      </symbol>\n"
      "    </symbols>\n"
      "  </renderer-v2>\n"
      "  <labeling type=\"simple\">\n"
      "    <settings>\n"
      "      <text-style fieldName=\"name\" isExpression=\"0\" fontFamily=\"";
  out += escaped(family);
  out +=
      "\" fontSize=\"10\" fontSizeUnit=\"RenderMetersInMapUnits\" textColor=\"0,0,0,255\" "
      "textOpacity=\"1\"/>\n"
      "      <placement placement=\"1\" quadOffset=\"4\" centroidInside=\"1\" "
      "overrunDistance=\"0\"/>\n"
      "      <rendering displayAll=\"1\" obstacle=\"0\" labelPerPart=\"0\" mergeLines=\"0\" "
      "upsidedownLabels=\"0\" drawLabels=\"1\" fontLimitPixelSize=\"0\"/>\n"
      "      <dd_properties>\n"
      "        <Option type=\"Map\">\n"
      "          <Option type=\"QString\" name=\"name\" value=\"\"/>\n"
      "          <Option type=\"Map\" name=\"properties\">\n";
  // The same field as the rules filter on, so a feature drawn as a dot gets no name.
  out += bound("Show", "2", "field", "labelled");
  out += bound("PositionX", "2", "field", "label_x");
  out += bound("PositionY", "2", "field", "label_y");
  // The inner apostrophes make Center a string in the QGIS expression; without them it would be
  // read as a column name.
  out += bound("Hali", "3", "expression", "'Center'");
  out += bound("Vali", "3", "expression", "'Half'");
  // Replaces the fixed fontSize of 10 for each feature, still in the fontSizeUnit given above.
  out += bound("Size", "2", "field", "text_size");
  out +=
      "          </Option>\n"
      "          <Option type=\"QString\" name=\"type\" value=\"collection\"/>\n"
      "        </Option>\n"
      "      </dd_properties>\n"
      "    </settings>\n"
      "  </labeling>\n"
      "</qgis>\n";
  return out;
}

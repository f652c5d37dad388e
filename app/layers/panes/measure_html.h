// The measurement table of a layer set as one HTML page (UTF-8): a header of the visible columns,
// the rows of every layer under a cell with the layer's name, and a footer naming the units.
#pragma once

#include <string>
#include <string_view>

#include "app/layers/core/layer_set.h"

namespace zv::layers {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// The text as UTF-8 with &, <, > and " written as entities.
std::string HtmlText(std::u16string_view text);
// A column's title with its unit: the length kinds carry "(symbol)" of the current unit and the area
// kind the squared symbol when the set is calibrated, the angle kind its symbol; only while the
// setting DrawSize_Unit is on. The spreadsheet's titles and the table's header.
std::u16string ColumnTitleWithUnit(const CLayerSet& set, int32_t kind);
// The whole page for the set's layers, with the columns of LayerState() in display order.
std::string MeasureHtml(const CLayerSet& set);

}   // namespace zv::layers

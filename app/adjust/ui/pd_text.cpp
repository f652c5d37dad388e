/*
 * Supplies the texts of the adjust dialogs and messages, and converts between UTF-16 and the UTF-8
 * that the narrow formatting needs. A lookup asks the translation set through PdSetTranslation
 * first, then the built-in English table, and at last gives the key itself, so a caller gets
 * something to show even for an unknown key. Formatted texts go from UTF-16 to UTF-8, through
 * vsnprintf and back. The translation pointer is the one piece of state that changes, and the
 * functions work without it.
 */
#include "app/adjust/ui/pd_text.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <vector>

#include "app/adjust/ui/pixel_commands.h"
#include "app/common/helpers/format_check.h"
#include "platform/afx/afxwin.h"

namespace {

// Borrowed, not owned: the object must outlive its use here, or be replaced through
// PdSetTranslation before it goes away. Null means the built-in English.
const zv::Translation* g_translation = nullptr;

// The built-in English texts of the keys the layer uses.
const std::map<std::string, std::u16string>& BuiltIn() {
  // Built on the first call and kept, so BuiltInText can search it by reference without copying
  // the table.
  static const std::map<std::string, std::u16string> texts = {
      {"ids_pddll_180", u"Rotate 180°"},
      {"ids_pddll_270", u"Rotate 270° Clockwise"},
      {"ids_pddll_90", u"Rotate 90° Clockwise"},
      {"ids_pddll_autocontrast", u"Auto Contrast"},
      {"ids_pddll_autolevel", u"Auto Level"},
      {"ids_pddll_b", u"Blue"},
      {"ids_pddll_bcadj", u"Brightness/Contrast"},
      {"ids_pddll_bestfit", u"Best Fit"},
      {"ids_pddll_binary", u"Binarize (Threshold %d)"},
      {"ids_pddll_coloradj", u"Color Balance"},
      {"ids_pddll_colorquantize", u"Color Quantize (%d Bits)"},
      {"ids_pddll_convertbit",
       u"The filters work on 8-bit and 24-bit images only. Change the color bits of the image?"},
      {"ids_pddll_crop", u"Crop"},
      {"ids_pddll_curve", u"Curves"},
      {"ids_pddll_deletesure", u"Are you sure you want to delete it?"},
      {"ids_pddll_edge", u"Edge Filter"},
      {"ids_pddll_enhancement", u"Enhancement Filter"},
      {"ids_pddll_equalize", u"Local"},
      {"ids_pddll_exceed", u"The width and height must be between 1 and 9."},
      {"ids_pddll_exp", u"Exponential"},
      {"ids_pddll_extractfail", u"The color could not be extracted from this image."},
      {"ids_pddll_filter_edge", u"Edge"},
      {"ids_pddll_filter_enhance", u"Enhance"},
      {"ids_pddll_filter_kern", u"Kernel"},
      {"ids_pddll_filter_morp", u"Morphology"},
      {"ids_pddll_filtercolor", u"Filter Color (%s)"},
      {"ids_pddll_filters", u"Filters"},
      {"ids_pddll_fliphorz", u"Flip Horizontal"},
      {"ids_pddll_flipvert", u"Flip Vertical"},
      {"ids_pddll_g", u"Green"},
      {"ids_pddll_gammaadj", u"Gamma %.1f"},
      {"ids_pddll_gray", u"Gray Scale"},
      {"ids_pddll_hmsadj", u"Highlight/Midtone/Shadow"},
      {"ids_pddll_imagescale", u"Scale Image (%d x %d)"},
      {"ids_pddll_inputvalue", u"Please enter at least one value other than 0."},
      {"ids_pddll_invalidheight", u"Please enter a width and height between 1 and 65534."},
      {"ids_pddll_invert", u"Invert"},
      {"ids_pddll_kernel", u"Kernel Filter"},
      {"ids_pddll_kernelsize", u"Please enter the width and height of the kernel."},
      {"ids_pddll_linear", u"Linear"},
      {"ids_pddll_log", u"Logarithmic"},
      {"ids_pddll_luminosity", u"Luminosity"},
      {"ids_pddll_morphologic", u"Morphological Filter"},
      {"ids_pddll_mustname", u"Please enter a name."},
      {"ids_pddll_muststructure", u"Please select a kernel first."},
      {"ids_pddll_nostructure", u"The list is empty."},
      {"ids_pddll_overwrite", u"A kernel with this name already exists. Overwrite it?"},
      {"ids_pddll_pseudocolor", u"Pseudo Color"},
      {"ids_pddll_r", u"Red"},
      {"ids_pddll_range", u"Range (%d - %d)"},
      {"ids_pddll_rotateccw", u"Rotate %.2f° Counterclockwise"},
      {"ids_pddll_rotatecw", u"Rotate %.2f° Clockwise"},
      {"ids_pddll_scale_bicubic", u"Bicubic"},
      {"ids_pddll_scale_bilinear", u"Bilinear"},
      {"ids_pddll_selectstructure", u"Please select a kernel in the list."},
      {"ids_pddll_undo", u"&Undo"},
      {"ids_pddll_unsupported", u"The image has a color depth this command does not support."},
      {"ids_pddll_brightness", u"Brightness"},
      {"ids_pddll_lineprofile", u"Line Profile"},
      {"ids_pddll_position", u"Position"},
      {"ids_extra_deleteitem", u"Delete the selected dye?"},
      {"ids_extra_dyeexist", u"A dye with this name already exists."},
      {"ids_extra_forfile", u"For file: "},
      {"ids_extra_nametoolong", u"The name is too long."},
      {"ids_extra_openfail", u"The dye list file could not be opened."},
      {"ids_extra_reloaddata", u"Reload all dyes from the default list? Your changes will be lost."},
      {"ids_extra_rgb", u"R: %d  G: %d  B: %d"},
      {"ids_extra_savedata", u"Save the changes to the selected dye?"},
      {"ids_extra_saveit", u"The dye was modified. Save the changes?"},
      {"ids_none", u"None"},
      {"ids_pddll_extractfail", u"The color could not be extracted from this image."},
  };
  return texts;
}

std::u16string BuiltInText(const char* key) {
  const auto& texts = BuiltIn();
  auto it = texts.find(key);
  // An unknown key is widened character by character and returned as the text, which makes a
  // missing entry visible on screen. This is right for plain ASCII keys such as those in the
  // table.
  return it != texts.end() ? it->second : std::u16string(key, key + std::char_traits<char>::length(key));
}

}   // namespace

void PdSetTranslation(const zv::Translation* translation) {
  g_translation = translation;
}

void PdTranslateDialog(HWND dialog, const WCHAR* key) {
  // Without a translation the dialog keeps the texts of its resource.
  if (g_translation != nullptr) g_translation->TranslateDialog(dialog, key);
}

namespace zv::adjust {

std::u16string Text(const char* key) {
  const WCHAR* t = g_translation != nullptr ? g_translation->Text(key) : nullptr;
  // An empty translation counts as none, so an untranslated entry shows the English text instead
  // of a blank label.
  if (t != nullptr && t[0] != 0) return reinterpret_cast<const char16_t*>(t);
  return BuiltInText(key);
}

// The arguments pass through a narrow printf, so a %s, as in ids_pddll_filtercolor, needs a UTF-8
// char string, not a wide one. With the built-in text of ids_pddll_binary and the argument 128 the
// result is "Binarize (Threshold 128)".
std::u16string FormatText(const char* key, ...) {
  const WCHAR* t = g_translation != nullptr ? g_translation->Text(key) : nullptr;
  const std::u16string translated = t != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(t)) : u"";
  // The translated format is weighed against the built-in one because the arguments are fixed by
  // the caller: a format with other placeholders would make vsnprintf read them wrongly.
  const std::u16string format = zv::ChooseFormat(translated, BuiltInText(key));
  // UTF-8 carries characters such as the degree sign through vsnprintf unharmed, since none of
  // their bytes can equal a percent sign.
  const std::string narrow = Narrow(format);
  char buf[1024];
  va_list args;
  // key has to stay a plain pointer: va_start may not be given a parameter of reference type.
  va_start(args, key);
  // Longer output is cut to 1023 bytes and still terminated, so Widen can read buf as an ordinary
  // string.
  std::vsnprintf(buf, sizeof buf, narrow.c_str(), args);
  va_end(args);
  std::u16string out = Widen(buf);
  // Caps the result at 263 UTF-16 units, counted after the conversion back, not in UTF-8 bytes.
  if (out.size() > 263) out.resize(263);
  return out;
}

std::string Narrow(const std::u16string& s) {
  // The conversion call fails when given a length of 0, so an empty string is answered before it.
  if (s.empty()) return {};
  // The first call returns the byte count and the second fills the buffer. With the length given
  // explicitly no terminator is counted, so the string ends up exactly n bytes long.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, W(s), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, W(s), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string Widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), reinterpret_cast<WCHAR*>(out.data()), n);
  return out;
}

std::u16string WindowText(HWND wnd) {
  const int n = ::GetWindowTextLengthW(wnd);
  // GetWindowTextW writes a terminating null and counts it in its limit, hence one unit more here;
  // the resize below takes it off again.
  std::u16string out(static_cast<size_t>(n) + 1, u'\0');
  ::GetWindowTextW(wnd, reinterpret_cast<WCHAR*>(out.data()), n + 1);
  out.resize(static_cast<size_t>(n));
  return out;
}

void SetWindowText16(HWND wnd, const std::u16string& text) {
  ::SetWindowTextW(wnd, W(text));
}

int MessageBox16(const std::u16string& text, UINT type) {
  return AfxMessageBox(W(text), type);
}

}   // namespace zv::adjust

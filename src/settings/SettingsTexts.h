#pragma once
// Texts the settings screens share.

namespace mv {

// The desktop colour-management program's page, closing the display and CMYK footers.
inline constexpr const char* kDesktopProgramAddress = "https://www.veltora.com/trevasse";

}  // namespace mv

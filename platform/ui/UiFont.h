#pragma once

// Chinese in the windows in a plain sans-serif (Noto Sans CJK SC), whatever CJK font
// fontconfig would pick first: a Kai font installed for writing sheets must not turn buttons
// and labels into calligraphy. Call once the application object exists.
void useSansSerifChinese();

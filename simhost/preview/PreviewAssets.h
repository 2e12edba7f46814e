// The preview page's inline style sheet and script, kept apart from the code that writes the page.
#pragma once

const char* PreviewStyle();
const char* PreviewScript();

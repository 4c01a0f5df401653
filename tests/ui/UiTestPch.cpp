// Compiled only to hold the precompiled header the widget tests share.

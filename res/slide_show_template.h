// Dialog template 1537: the classic Open layout with the slide list box and
// its four buttons below it.
#pragma once

class QWidget;

void BuildSlideShowTemplate(QWidget* dialog);

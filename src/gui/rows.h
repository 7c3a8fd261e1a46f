#pragma once
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QWidget>

#include <initializer_list>

namespace velmorane::gui {

// In a row, a fixed spacer 40 x 20: fixed horizontally, minimum vertically.
inline constexpr QWidget* gap = nullptr;

// Fills a row left to right with widgets and gaps.
inline void fill_row(QHBoxLayout* row, std::initializer_list<QWidget*> items) {
    for (QWidget* item : items) {
        if (item)
            row->addWidget(item);
        else
            row->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    }
}

}  // namespace velmorane::gui

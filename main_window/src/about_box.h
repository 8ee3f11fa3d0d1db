// TAboutForm, the about box: the product's version, home page and support addresses (links that
// open in the browser) and the legal notice line, on a picture painted by the skin painter.
//
// Created for one showing with the main window as parent; threads: the user-interface thread.
#pragma once

#include <QDialog>

struct MuiContext;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm(const MuiContext& context, QWidget* parent);
};

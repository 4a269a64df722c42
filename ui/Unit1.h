#pragma once
// The main window: the order box, the grids A, X, B and the commands.

#include "widgets/Forms.h"
#include "widgets/Grids.h"
#include "widgets/StdCtrls.h"

// The order of the system.
extern int Dimension;

// The largest order the window accepts. A then has 25 million cells: the grids stay quick to
// reshape and scroll, and with every cell filled with short numbers the program takes about
// half a gigabyte at its peak while solving (some 500 MiB in the window benchmark's solve),
// well within a desktop's memory.
inline constexpr int kMaxDimension = 5000;

class TForm1 : public TForm {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    TEdit* Edit1;
    TButton* Button1;
    TButton* Button3;
    TStringGrid* StringGrid1; // A
    TStringGrid* StringGrid2; // X
    TStringGrid* StringGrid3; // B
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TButton* Button2;

public slots:
    void Button3Click();
    void Button1Click();
    void Button2Click();
    void FormMouseDown(Qt::MouseButton button);
};

extern TForm1* Form1;

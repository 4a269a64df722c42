#include "Unit1.h"

#include "SolveSystem.h"
#include "SysUtils.h"
#include "Texts.h"
#include "ui_Unit1.h"

int Dimension = 3;
TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TForm(parent) {
    Ui::TForm1 ui;
    ui.setupUi(this);
    Edit1 = ui.Edit1;
    Button1 = ui.Button1;
    Button3 = ui.Button3;
    StringGrid1 = ui.StringGrid1;
    StringGrid2 = ui.StringGrid2;
    StringGrid3 = ui.StringGrid3;
    Label1 = ui.Label1;
    Label2 = ui.Label2;
    Label3 = ui.Label3;
    Label4 = ui.Label4;
    Label5 = ui.Label5;
    Button2 = ui.Button2;

    // X answers the system it was solved from: any change of A, B or the order makes it the
    // answer of the previous system until a solve writes X again (SetColumnTexts ends the state).
    const auto stale = [this] { StringGrid2->SetStale(true); };
    for (TStringGrid* input : {StringGrid1, StringGrid3}) {
        const QAbstractItemModel* cells = input->model();
        connect(cells, &QAbstractItemModel::dataChanged, this, stale);
        connect(cells, &QAbstractItemModel::rowsInserted, this, stale);
        connect(cells, &QAbstractItemModel::rowsRemoved, this, stale);
        connect(cells, &QAbstractItemModel::columnsInserted, this, stale);
        connect(cells, &QAbstractItemModel::columnsRemoved, this, stale);
    }
}

void TForm1::Button3Click() {
    Application->Terminate();
}

void TForm1::Button1Click() {
    const int n = StrToInt(Edit1->Text());
    // Refused before anything changes, so a bad order leaves the window as it was.
    if (n < 1 || n > kMaxDimension)
        throw EConvertError(texts::kOrderRange.arg(kMaxDimension).arg(n));
    Dimension = n;
    StringGrid1->SetRowCount(Dimension);
    StringGrid1->SetColCount(Dimension);
    StringGrid2->SetRowCount(Dimension);
    StringGrid3->SetRowCount(Dimension);
}

void TForm1::Button2Click() {
    SolveSystem();
}

void TForm1::FormMouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton) StartMove();
}

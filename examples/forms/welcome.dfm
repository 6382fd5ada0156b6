object Welcome: TForm
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = '$PRODUCTNAME$ Setup'
  ClientHeight = 360
  ClientWidth = 495
  Color = clWindow
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  object Banner: TImage
    Left = 0
    Top = 0
    Width = 164
    Height = 314
    Align = alLeft
    Stretch = True
    Picture.Data = {
      0954506E67496D61676589504E470D0A1A0A0000000D49484452000000080000
      000808020000004B6D29DC000000784944415478DA0DC9210144410840C14B42
      084210028D46A3D168F4D72479B16EC7CE4F1C092491421A1964918F9F3A1A68
      A285363AE8A22FCCB1C0122BACB1C1167BE18E079E78E18D0FBEF88B7432C824
      8B6C72C8255FB4D341275D74D3432FFD629D0D36D9629B1D76D917E75C70C915
      D7DC70CB7DFC01B3626A41E9C33EEE0000000049454E44AE426082}
  end
  object Title: TLabel
    Left = 180
    Top = 16
    Width = 300
    Height = 46
    AutoSize = False
    Caption = 'Welcome to the $PRODUCTNAME$ Setup Wizard'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -16
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    WordWrap = True
  end
  object Intro: TLabel
    Left = 180
    Top = 76
    Width = 300
    Height = 78
    AutoSize = False
    Caption =
      'This wizard installs $PRODUCTNAME$ $PRODUCTVERSION$ on your comp' +
      'uter.'#13#10#13#10'Close all other programs before you continue, then clic' +
      'k Next.'
    WordWrap = True
  end
  object ButtonPanel: TPanel
    Left = 0
    Top = 314
    Width = 495
    Height = 46
    Align = alBottom
    BevelOuter = bvNone
    Color = clBtnFace
    ParentBackground = False
    TabOrder = 0
    object Divider: TBevel
      Left = 0
      Top = 0
      Width = 495
      Height = 2
      Align = alTop
      Shape = bsTopLine
    end
    object Back: TButton
      Tag = 2
      Left = 238
      Top = 12
      Width = 75
      Height = 23
      Caption = '< &Back'
      Enabled = False
      TabOrder = 0
    end
    object Next: TButton
      Tag = 1
      Left = 318
      Top = 12
      Width = 75
      Height = 23
      Caption = '&Next >'
      Default = True
      TabOrder = 1
    end
    object Cancel: TButton
      Tag = 3
      Left = 408
      Top = 12
      Width = 75
      Height = 23
      Cancel = True
      Caption = 'Cancel'
      TabOrder = 2
    end
  end
end

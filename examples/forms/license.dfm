object License: TForm
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = '$PRODUCTNAME$ Setup'
  ClientHeight = 360
  ClientWidth = 495
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  object HeaderPanel: TPanel
    Left = 0
    Top = 0
    Width = 495
    Height = 58
    Align = alTop
    BevelOuter = bvNone
    Color = clWindow
    ParentBackground = False
    TabOrder = 0
    object Heading: TLabel
      Left = 16
      Top = 10
      Width = 400
      Height = 13
      AutoSize = False
      Caption = 'License Agreement'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'Tahoma'
      Font.Style = [fsBold]
      ParentFont = False
    end
    object Subheading: TLabel
      Left = 28
      Top = 28
      Width = 400
      Height = 13
      AutoSize = False
      Caption = 'Please read the following license agreement carefully.'
    end
    object HeaderRule: TBevel
      Left = 0
      Top = 56
      Width = 495
      Height = 2
      Align = alBottom
      Shape = bsBottomLine
    end
  end
  object LicenseText: TMemo
    Tag = 2
    Left = 16
    Top = 72
    Width = 463
    Height = 196
    Lines.Strings = (
      'END-USER LICENSE AGREEMENT'
      ''
      'Copyright '#169' 2026 Example Software Ltd. All rights reserved.'
      ''
      'The license.txt file of the setup replaces this text when the di' +
        'alog is shown.')
    ReadOnly = True
    ScrollBars = ssVertical
    TabOrder = 1
  end
  object Accept: TCheckBox
    Left = 16
    Top = 282
    Width = 463
    Height = 17
    Hint = 'LICENSEACCEPTED'
    Caption = 'I &accept the terms of the license agreement'
    TabOrder = 2
  end
  object ButtonPanel: TPanel
    Left = 0
    Top = 314
    Width = 495
    Height = 46
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 9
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

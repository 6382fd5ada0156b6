object Folder: TForm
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
      Caption = 'Destination Folder'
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
      Caption = 'Choose the folder in which to install $PRODUCTNAME$.'
    end
    object Emblem: TAeroPngImage
      Left = 433
      Top = 5
      Width = 48
      Height = 48
      PngImage.Data = {
        89504E470D0A1A0A0000000D49484452000000300000003008060000005702F9
        87000002CF4944415478DAED97CB4B547114C7E73F70DB6E16454545464545AF
        13151A1AB989D6B50A32A232CD8C98D024AC28CA9EF4D0A0166DCA4745B4E90F
        C8D29E8E8F2C9DF1356A534198609CCE77105AC4B9BF7B7FF706B7B83FF8C030
        1ECFF97C761A8B45EF3F7AB3B63791C006280A8802A28028200AF877024A6E4F
        C48512216162F79D74C3E97B9DEC0466DCEC9AB919B716DFD6381E179E09EC96
        AA275FD8F430E365E78C83B790ADB7C6F285ACC05E38F2D81C8019AF7B675CF2
        5DC917DFC8E409D9E29B19F64AE5A3AC31003336BB734EE2660C28BA3E9A10D8
        86C30F3F1B033063BB1F6EC6802DD746B202DB50D132610CC08CED7EB839CA17
        5E198E175E1D665BCA9BCD0198F173038E6A40C1E52112D896434DE3C600CCF8
        B901473560F3C54112D896B20763C600CCF8B901473560537D9A04B6E5E0FD8C
        3100337E6EC0510DD8783E45026BD43D9DE08ED40F959ECC943100334E3B70C3
        C9018E6AC086730324B013EDA949FE5B0FBB4DF7E1A806D0D97E12D889E24B03
        DC333A15B83C7662B7E93E1CD580F5673E91C0268AEAFBB93BC008ECC24E37B7
        E1A806AC3DF5910476C3AEC641FE36F9D3B73C766097DBBB705403D6D4F591C0
        6ED9D9901681691FF2D3B91D5E6EC2510D587DF20309EC85D2BB83D601F85DAF
        F7E0A806ACAAED2581BD52D332EA591EBF63730B8E6AC0CA133D24B00DD5CD23
        AEE5316B7B078E6AC08AEA6E12D896D68EAF4679CCF8B901473560F9F12E12D8
        0FADEDFA7F65F899DFFD70540396259224B05FDAFABEFF218FEF82D80D473560
        E9B14E12D82F54DBC5C9A1DF7F72E033BE0B62371CD5802547DF93C041B0AE26
        991307F81CD45E38AA01F955EF48E0A0D871A13747903BE1A8062CAE7C4B0287
        1C3D6051C51B1238E4E8010BCB5F93C021470F5850F68A040E397AC0FC031D24
        70C8D103E6ED6F2781438E1E3077DF4B1238E4E80173F6BE2081438E1E30BBB4
        8D040E390E017B9EE7091472F262D18B5E70EF17499F36B1D1040CC600000000
        49454E44AE426082}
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
  object Prompt: TLabel
    Left = 16
    Top = 76
    Width = 463
    Height = 26
    AutoSize = False
    Caption =
      'Setup will install $PRODUCTNAME$ in the following folder. To ins' +
      'tall in a different folder, click Browse and select another fold' +
      'er.'
    WordWrap = True
  end
  object TargetFolder: TEdit
    Tag = 2
    Left = 16
    Top = 124
    Width = 372
    Height = 21
    Hint = 'TARGETDIR'
    TabOrder = 1
  end
  object Browse: TButton
    Tag = 5
    Left = 396
    Top = 123
    Width = 83
    Height = 23
    Caption = 'B&rowse...'
    TabOrder = 2
  end
  object SpaceNeeded: TLabel
    Left = 16
    Top = 160
    Width = 463
    Height = 13
    AutoSize = False
    Caption = 'At least $SPACEREQUIRED$ of free disk space is required.'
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

# The main window's widgets as Kelbrin builds them (frames, styles, boxes, buttons, the label
# entry, the help label), for wish: the reference for the idle window benchmark.
wm title . "Kelbrin - v(wish)"
wm resizable . 0 0
frame .f
pack .f -fill both -expand 1 -padx 10 -pady 10
foreach {name colour} {Dir #2F5D3A Op #D8BFD8 Set #B09EB9} {
    ttk::style configure $name.TLabelframe -background $colour
    ttk::style configure $name.TLabelframe.Label -background $colour
}
ttk::style configure Dir.TLabelframe.Label -foreground white
ttk::labelframe .f.dir -text "select directory" -style Dir.TLabelframe
pack .f.dir -padx 5
ttk::labelframe .f.op -text "select operation" -style Op.TLabelframe
pack .f.op -padx 5
ttk::labelframe .f.set -text "settings of directory" -style Set.TLabelframe
pack .f.set -padx 5 -fill x
proc box {w width height values} {
    ttk::combobox $w -state readonly -width $width -height $height -values $values
    $w set [lindex $values 0]
}
proc place {w row column padx pady {span 1} {sticky ""}} {
    grid $w -row $row -column $column -columnspan $span -padx $padx -pady $pady -sticky $sticky
}
box .f.dir.dpf 88 8 {""}
place .f.dir.dpf 0 0 3 3
box .f.op.dp6 88 16 {""}
place .f.op.dp6 0 0 3 0 4
box .f.op.dp4 2 11 {全 失 保 1 2 3 4 5 6 7}
place .f.op.dp4 1 0 3 3
label .f.op.spacer -text "" -background #D8BFD8 -width 56
place .f.op.spacer 1 1 0 0 1 ew
box .f.op.dp7 7 10 {開く 済 保留 ---- コピー 移動 回覧 ---- ｼｮｰﾄｶｯﾄ フルパス ファイル名 フォルダ名 更新 ログ}
place .f.op.dp7 1 2 3 0
button .f.op.exec -text 実行
place .f.op.exec 1 3 3 0
for {set i 26} {$i <= 99} {incr i} { lappend years $i }
for {set i 1} {$i <= 12} {incr i} { lappend months $i }
for {set i 1} {$i <= 31} {incr i} { lappend days $i }
box .f.set.dp1 2 5 $years
place .f.set.dp1 0 0 3 3
box .f.set.dp2 2 5 $months
place .f.set.dp2 0 1 3 0
box .f.set.dp3 2 5 $days
place .f.set.dp3 0 2 3 0
entry .f.set.entry -width 32
place .f.set.entry 0 3 3 0
label .f.set.spacer -text "" -background #B09EB9 -width 12
place .f.set.spacer 0 4 0 0 1 ew
box .f.set.dpf2 64 8 {}
place .f.set.dpf2 1 0 3 3 5
# Browse shows the folder dialog as Kelbrin's does (the dialog benchmark cancels it).
button .f.set.browse -text Browse -command tk_chooseDirectory
place .f.set.browse 1 5 3 0
button .f.set.add -text 追加
place .f.set.add 1 6 3 0
button .f.set.del -text 削除
place .f.set.del 1 7 3 0
label .f.set.help -text HELP -foreground blue -cursor hand2 -background #B09EB9
place .f.set.help 0 7 3 0

// The style sheet every chart page carries inline (pages load nothing).
#pragma once

// Holds the CSS as one raw string that the index page pastes unescaped into its style element. The
// text must therefore contain no closing style tag, and no closing parenthesis directly followed
// by a double quote, which would end the literal. Rules reach the markup by class name alone, so
// renaming one such as over or name means changing the rendering code too. The grid is 1182px
// wide: four 288px columns and three 10px gaps.
inline constexpr const char* kPageStyle = R"(
body{font-family:"DejaVu Sans",Arial,Helvetica,sans-serif;color:#1d2733;background:#fff;margin:18px 22px;font-size:14px}
h1{font-size:21px;margin:0 0 4px}
h2{font-size:16px;margin:22px 0 6px;border-bottom:1px solid #d5dbe2;padding-bottom:3px}
p{margin:4px 0}
a{color:#1f5fa8}
.facts{color:#4a5563}
.legend svg{vertical-align:middle}
.grid{display:grid;grid-template-columns:repeat(4,288px);gap:6px 10px}
.grid svg{display:block}
table{border-collapse:collapse;margin:4px 0}
th,td{padding:2px 10px;text-align:right;border-bottom:1px solid #e3e7ec;font-variant-numeric:tabular-nums}
th{background:#f2f4f7;font-weight:600}
td.name,th.name{text-align:left;font-family:"DejaVu Sans Mono",monospace}
td.more{text-align:left;color:#4a5563;font-style:italic}
td.over{color:#b3261e;font-weight:600}
.plot{fill:#fbfcfd;stroke:#c9d0d8;stroke-width:1}
.gridline{stroke:#e6e9ed;stroke-width:1}
.over-band{fill:#f4b6b1;fill-opacity:.55}
.gap-band{fill:#c7ccd3;fill-opacity:.45}
.limit{stroke:#c62828;stroke-width:1.2;stroke-dasharray:4 3}
.series{fill:none;stroke:#1f5fa8;stroke-width:1.1;stroke-linejoin:round}
.dot{fill:#1f5fa8}
.bar{fill:#5b8fc7}
.title{font-size:12px;font-weight:600;fill:#1d2733}
.note{font-size:11px;fill:#4a5563}
.note.over{fill:#b3261e;font-weight:600}
.tick{font-size:10px;fill:#5d6773}
)";

// Thumbnails of every JPEG in a folder, written the way batch scripts for the
// Windows Script Host are: the FileSystemObject, an Enumerator over the
// folder's files, named and unnamed Arguments, a log written as a text file.
//
//   build/pixmora run examples/thumbnails.js FOLDER [/size:160] [/out:FOLDER]
//
// Each thumbnail keeps its picture's shape, at most /size pixels wide and
// high, and is saved as NAME_thumb.jpg into /out (default FOLDER/thumbs), with
// index.txt listing what was made. A picture that cannot be read is reported
// and passed by.
var args = WScript.Arguments;
if (args.Unnamed.Count() < 1) {
    WScript.StdErr.WriteLine("Usage: thumbnails.js FOLDER [/size:160] [/out:FOLDER]");
    WScript.Quit(2);
}
var fso = new ActiveXObject("Scripting.FileSystemObject");
var source = fso.GetAbsolutePathName(args.Unnamed(0));
var size = args.Named.Exists("size") ? parseInt(args.Named("size"), 10) : 160;
var target = args.Named.Exists("out") ? fso.GetAbsolutePathName(args.Named("out")) : fso.BuildPath(source, "thumbs");
if (!fso.FolderExists(source)) {
    WScript.StdErr.WriteLine("No such folder: " + source);
    WScript.Quit(1);
}
if (!(size > 0 && size <= 2000)) {
    WScript.StdErr.WriteLine("The size must be 1 to 2000 pixels");
    WScript.Quit(1);
}
if (!fso.FolderExists(target)) fso.CreateFolder(target);

var made = 0, skipped = 0;
var index = fso.CreateTextFile(fso.BuildPath(target, "index.txt"), true);
for (var e = new Enumerator(fso.GetFolder(source).Files); !e.atEnd(); e.moveNext()) {
    var file = e.item();
    var ext = fso.GetExtensionName(file.Name).toLowerCase();
    if (ext != "jpg" && ext != "jpeg") continue;
    var img = new ActiveXObject("Pixmora.Image");
    try {
        img.LoadJpg(file.Path);
    } catch (err) {
        WScript.StdErr.WriteLine(file.Name + ": " + err.description + " (passed by)");
        skipped++;
        continue;
    }
    var w = img.Width, h = img.Height;
    var scale = Math.min(1, size / Math.max(w, h));
    img.Resize(Math.max(1, Math.round(w * scale)), Math.max(1, Math.round(h * scale)));
    var name = fso.GetBaseName(file.Name) + "_thumb.jpg";
    img.SaveJpg(fso.BuildPath(target, name), 85);
    index.WriteLine(file.Name + "\t" + w + "x" + h + "\t" + file.Size + " bytes\t" + name + "\t" +
                    img.Width + "x" + img.Height);
    WScript.Echo(file.Name + " -> " + name + " (" + img.Width + "x" + img.Height + ")");
    made++;
}
index.Close();
WScript.Echo(made + " thumbnail(s) in " + target + (skipped ? ", " + skipped + " picture(s) passed by" : ""));

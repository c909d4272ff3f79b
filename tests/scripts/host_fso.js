// Scripting.FileSystemObject against a scratch folder: folders, text files
// written and read back, files copied, moved, renamed and deleted, folder
// collections walked with Enumerator, the path functions, and the run-time
// errors scripts test by number and text.
WScript.Include("prelude.js");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var root = fso.BuildPath(WScript.Arguments(0), "fso");
if (fso.FolderExists(root)) fso.DeleteFolder(root, true);

// The run-time errors: 0x800A0000 plus the error's number, as a signed long.
var ERR = {
    invalidCall: [-2146828283, "Invalid procedure call or argument"],
    fileNotFound: [-2146828235, "File not found"],
    badFileMode: [-2146828234, "Bad file mode"],
    fileExists: [-2146828230, "File already exists"],
    pastEnd: [-2146828226, "Input past end of file"],
    permission: [-2146828218, "Permission denied"],
    pathNotFound: [-2146828212, "Path not found"]
};
function checkError(what, fn, err) {
    var e = failure(fn);
    check(what + ": number", e.number, err[0]);
    check(what + ": description", e.description, err[1]);
    check(what + ": source", e.source, "Scripting.FileSystemObject");
}
function names(collection) {
    var out = [];
    for (var e = new Enumerator(collection); !e.atEnd(); e.moveNext()) out.push(e.item().Name);
    return out.join(",");
}
function readAll(path) {
    var ts = fso.OpenTextFile(path);
    var text = ts.AtEndOfStream ? "" : ts.ReadAll();
    ts.Close();
    return text;
}

// Folders.
check("no folder yet", fso.FolderExists(root), false);
var folder = fso.CreateFolder(root);
check("created", fso.FolderExists(root), true);
check("folder path", folder.Path, root);
check("folder name", folder.Name, "fso");
checkError("folder made twice", function () { fso.CreateFolder(root); }, ERR.fileExists);
checkError("folder in a missing folder", function () { fso.CreateFolder(root + "/no/such"); }, ERR.pathNotFound);
checkError("missing folder", function () { fso.GetFolder(root + "/none"); }, ERR.pathNotFound);
fso.CreateFolder(root + "/sub");

// A text file written, then read back in every way.
var ts = fso.CreateTextFile(root + "/a.txt");
ts.WriteLine("first");
ts.Write("zażółć ");
ts.Write("\ud83d\ude00");
ts.WriteBlankLines(2);
ts.Write("last\r\nline");
check("line while writing", ts.Line, 5);
checkError("reading a file open for writing", function () { ts.ReadLine(); }, ERR.badFileMode);
ts.Close();
check("file exists", fso.FileExists(root + "/a.txt"), true);
check("a folder is no file", fso.FileExists(root + "/sub"), false);
check("a file is no folder", fso.FolderExists(root + "/a.txt"), false);

ts = fso.OpenTextFile(root + "/a.txt", 1);
check("ReadLine", ts.ReadLine(), "first");
check("Read counts characters", ts.Read(6), "zażółć");
check("Column", ts.Column, 7);
ts.Skip(1);
check("a character beyond the basic plane", ts.Read(1), "\ud83d\ude00");
check("AtEndOfLine", ts.AtEndOfLine, true);
ts.SkipLine();
check("blank line", ts.ReadLine(), "");
check("Line", ts.Line, 4);
check("CR LF ends a line", ts.ReadLine(), "last");
check("not at the end", ts.AtEndOfStream, false);
check("ReadAll", ts.ReadAll(), "line");
check("at the end", ts.AtEndOfStream, true);
checkError("ReadLine at the end", function () { ts.ReadLine(); }, ERR.pastEnd);
checkError("ReadAll at the end", function () { ts.ReadAll(); }, ERR.pastEnd);
checkError("writing a file open for reading", function () { ts.Write("x"); }, ERR.badFileMode);
ts.Close();

// Opening modes and their refusals.
checkError("open a missing file", function () { fso.OpenTextFile(root + "/none.txt"); }, ERR.fileNotFound);
checkError("write a missing file without Create", function () { fso.OpenTextFile(root + "/none.txt", 2); },
           ERR.fileNotFound);
checkError("an unknown mode", function () { fso.OpenTextFile(root + "/a.txt", 3); }, ERR.invalidCall);
checkError("no file name", function () { fso.OpenTextFile(""); }, ERR.invalidCall);
checkError("a folder read as text", function () { fso.OpenTextFile(root + "/sub"); }, ERR.fileNotFound);
checkError("a folder written as text", function () { fso.CreateTextFile(root + "/sub"); }, ERR.permission);
checkError("CreateTextFile without Overwrite", function () { fso.CreateTextFile(root + "/a.txt", false); },
           ERR.fileExists);
checkError("CreateTextFile in a missing folder", function () { fso.CreateTextFile(root + "/no/b.txt"); },
           ERR.pathNotFound);
ts = fso.OpenTextFile(root + "/b.txt", 2, true);
ts.Write("one");
ts.Close();
ts = fso.OpenTextFile(root + "/b.txt", 8);
ts.WriteLine(" two");
ts.Close();
check("appended", readAll(root + "/b.txt"), "one two\n");
fso.OpenTextFile(root + "/b.txt", 2).Close();
check("ForWriting empties the file", readAll(root + "/b.txt"), "");
fso.CreateTextFile(root + "/b.txt", true).Write("bee");
check("a stream dropped without Close still writes", readAll(root + "/b.txt"), "bee");

// File objects.
var f = fso.GetFile(root + "/a.txt");
check("Name", f.Name, "a.txt");
check("Path", f.Path, root + "/a.txt");
check("Size in bytes", f.Size, 33);
check("ParentFolder", f.ParentFolder.Path, root);
check("DateLastModified is a Date", f.DateLastModified instanceof Date, true);
check("DateLastModified is recent", Math.abs(new Date() - f.DateLastModified) < 3600 * 1000, true);
check("Type", f.Type, "TXT File");
checkError("missing file", function () { fso.GetFile(root + "/none.txt"); }, ERR.fileNotFound);
checkError("a folder as a file", function () { fso.GetFile(root + "/sub"); }, ERR.fileNotFound);
f.Copy(root + "/c.txt");
check("File.Copy", readAll(root + "/c.txt"), readAll(root + "/a.txt"));
checkError("File.Copy without overwrite", function () { f.Copy(root + "/c.txt", false); }, ERR.fileExists);
var c = fso.GetFile(root + "/c.txt");
c.Name = "d.txt";
check("renamed", fso.FileExists(root + "/d.txt") && !fso.FileExists(root + "/c.txt"), true);
check("renamed path", c.Path, root + "/d.txt");
checkError("renamed over a file", function () { c.Name = "a.txt"; }, ERR.fileExists);
c.Move(root + "/sub/");
check("File.Move into a folder", c.Path, root + "/sub/d.txt");
check("moved", fso.FileExists(root + "/sub/d.txt"), true);
ts = c.OpenAsTextStream(8);
ts.Write("+");
ts.Close();
check("OpenAsTextStream appends", readAll(root + "/sub/d.txt").slice(-5), "line+");
c.Delete();
check("File.Delete", fso.FileExists(root + "/sub/d.txt"), false);
checkError("a deleted file's size", function () { return c.Size; }, ERR.fileNotFound);

// Copy, move and delete by name and by wildcard.
fso.CopyFile(root + "/a.txt", root + "/e.txt");
fso.CopyFile(root + "/a.txt", root + "/sub/");
check("CopyFile into a folder", fso.FileExists(root + "/sub/a.txt"), true);
checkError("CopyFile without overwrite", function () { fso.CopyFile(root + "/a.txt", root + "/e.txt", false); },
           ERR.fileExists);
checkError("CopyFile over a folder", function () { fso.CopyFile(root + "/a.txt", root + "/sub"); }, ERR.permission);
checkError("CopyFile of a missing file", function () { fso.CopyFile(root + "/none", root + "/x"); },
           ERR.fileNotFound);
fso.MoveFile(root + "/e.txt", root + "/f.txt");
check("MoveFile", fso.FileExists(root + "/f.txt") && !fso.FileExists(root + "/e.txt"), true);
checkError("MoveFile over a file", function () { fso.MoveFile(root + "/f.txt", root + "/a.txt"); }, ERR.fileExists);
fso.CreateFolder(root + "/copies");
fso.CopyFile(root + "/*.txt", root + "/copies");
check("CopyFile by wildcard", names(fso.GetFolder(root + "/copies").Files), "a.txt,b.txt,f.txt");
fso.DeleteFile(root + "/copies/?.txt");
check("DeleteFile by wildcard", fso.GetFolder(root + "/copies").Files.Count, 0);
checkError("DeleteFile matching nothing", function () { fso.DeleteFile(root + "/copies/*.txt"); }, ERR.fileNotFound);
checkError("DeleteFile of a missing file", function () { fso.DeleteFile(root + "/none.txt"); }, ERR.fileNotFound);
fso.DeleteFolder(root + "/copies");
check("DeleteFolder", fso.FolderExists(root + "/copies"), false);
checkError("DeleteFolder of a missing folder", function () { fso.DeleteFolder(root + "/copies"); },
           ERR.pathNotFound);

// Folder collections.
fso.CreateFolder(root + "/sub/deeper");
folder = fso.GetFolder(root);
check("Files.Count", folder.Files.Count, 3);
check("Files in name order", names(folder.Files), "a.txt,b.txt,f.txt");
check("SubFolders", names(folder.SubFolders), "sub");
check("SubFolders.Count", folder.SubFolders.Count, 1);
check("Files.Item", folder.Files.Item("b.txt").Size, 3);
checkError("Files.Item of a missing file", function () { folder.Files.Item("none"); }, ERR.fileNotFound);
check("Size of everything below", folder.Size, 33 + 3 + 33 + 33);
check("IsRootFolder", folder.IsRootFolder, false);
check("root", fso.GetFolder("/").IsRootFolder, true);
check("above the root", fso.GetFolder("/").ParentFolder, null);
var e = new Enumerator(folder.Files);
e.moveNext();
check("moveNext", e.item().Name, "b.txt");
e.moveFirst();
check("moveFirst", e.item().Name, "a.txt");
e.moveNext(); e.moveNext(); e.moveNext();
check("atEnd", e.atEnd(), true);
check("no item at the end", e.item(), undefined);

// Path functions: the script's own text, no file system involved.
var paths = [
    ["BuildPath", ["a", "b.txt"], "a/b.txt"], ["BuildPath", ["a/", "b"], "a/b"], ["BuildPath", ["", "b"], "b"],
    ["BuildPath", ["/", "b"], "/b"],
    ["GetFileName", ["/x/y/photo.jpg"], "photo.jpg"], ["GetFileName", ["/x/y/"], "y"], ["GetFileName", ["/"], ""],
    ["GetBaseName", ["/x/photo.big.jpg"], "photo.big"], ["GetBaseName", ["README"], "README"],
    ["GetExtensionName", ["/x/photo.JPG"], "JPG"], ["GetExtensionName", ["/x.d/README"], ""],
    ["GetParentFolderName", ["/x/y/photo.jpg"], "/x/y"], ["GetParentFolderName", ["/x"], "/"],
    ["GetParentFolderName", ["photo.jpg"], ""], ["GetParentFolderName", ["x//y"], "x"],
    ["GetAbsolutePathName", ["/a/./b/../c/"], "/a/c"]
];
for (var i = 0; i < paths.length; i++) {
    var p = paths[i];
    check(p[0] + "(" + p[1].join(", ") + ")", fso[p[0]].apply(fso, p[1]), p[2]);
}
check("GetAbsolutePathName of a relative name", fso.GetAbsolutePathName("x.txt").charAt(0), "/");
check("GetTempName", /^rad[0-9A-F]{5}\.tmp$/.test(fso.GetTempName()), true);

fso.DeleteFolder(root);
check("all gone", fso.FolderExists(root), false);
finish("host_fso");

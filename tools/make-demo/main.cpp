// Makes a demo installation of the administration tool in a folder: the program and its layouts,
// images and dictionaries, the start-up and suite configuration files, a production and a demo
// forms database with realistic rows, procedure ini files, stand-in plug-in servers (one
// registered as a service), and the backup, export and import folders.
//
//   make-demo <folder> [--password <text>] [--refresh] [--account <account>[:<group>]
//             [--prefix <folder of root's>]]
//
// --refresh only installs the program and its resources again, keeping every data file.
// --account gives the installation to an account of its own, shared with a group (the account's
// own group unless named): every folder and file belongs to them; the folders the jobs write
// are the group's to write (set-group-ID, 2770), its files too (0660); the program's and the
// servers' folders and programs and the service registry only the account writes (2750,
// programs 0750). With it, the program that root runs is installed apart, where only root may
// change it (--prefix, by default /opt/e3admin/<the installation's name>): its bin (e3admin,
// e3corba.so) and its config (the start-up configuration, whose APPL_HOME names the
// installation, and the declared servers e3admin.servers: the installed database server's
// programs as its account), root's files in root's folders that nobody else may write.
// The administrator's password is printed at the end.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <firebird/Interface.h>

#include "GUIUser.h"
#include "LibServices.h"
#include "Services.h"
#include "d3Database.h"
#include "d3FileStore.h"
#include "d3Schema.h"
#include "u3Utils.h"
#include "u3XMLParser.h"
#include "u3Zip.h"

namespace fs = std::filesystem;

namespace {

const char* const kDefaultPassword = "demo-admin";

struct TOptions {
    std::string Root;
    std::string Password = kDefaultPassword;
    bool Refresh = false;
    std::string Program = E3_PROGRAM_PATH;
    std::string CorbaModule = E3_CORBA_MODULE;  // beside the program, loaded at its first bind
    std::string Resources = E3_RESOURCE_DIR;
    std::string AppDictionary = E3_LANG_APP_DICT;
    std::string DbDictionary = E3_LANG_DB_DICT;
    std::string PluginServer = E3_PLUGIN_SERVER;
    std::string Account;  // "<account>[:<group>]", empty: the maker's
    std::string Prefix;   // where root's program goes (with Account)
};

// A stand-in plug-in server of the demo.
struct TDemoServer {
    const char* Key;
    const char* Program;
    const char* Title;
    int Port;
    int Localize;
    int FormType;
    bool AsService;
    // The procedure's build: from build 1010 on, a procedure files packages; the older design
    // procedure's applications travel as their database rows ("Form.ezf" and "Form.210").
    const char* FormBuild;
    const char* TemplateType;  // the short name the application grids show
};
const TDemoServer kServers[] = {
    {"patent", "PatentServer", "Patent filing", 50111, 1, 1, true, "5.2.0.1012", "PT"},
    {"trademark", "TrademarkServer", "Trademark filing", 50112, 2, 1, false, "5.2.0.1012", "TM"},
    {"design", "DesignServer", "Industrial design filing", 50113, 3, 1, false, "5.1.0.1006", "DS"},
};

// The file manager: the suite configuration gives the tool its port, its own ini gives it to
// the server's program.
constexpr int kFileManagerPort = 50110;
constexpr const char* kFileManagerTitle = "File manager";

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A hard link where the file system allows one, else a copy.
void InstallFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(fs::path(to).parent_path());
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void InstallFolder(const std::string& from, const std::string& to, const std::string& ext) {
    fs::create_directories(to);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(from, ec))
        if (e.is_regular_file() && e.path().extension() == ext)
            fs::copy_file(e.path(), fs::path(to) / e.path().filename(),
                          fs::copy_options::overwrite_existing);
}

void InstallProgram(const TOptions& o) {
    const std::string root = o.Root;
    InstallFile(o.Program, root + "/bin/e3admin");
    InstallFile(o.CorbaModule, root + "/bin/" + fs::path(o.CorbaModule).filename().string());
    InstallFolder(o.Resources + "/config/tfm", root + "/config/tfm", ".tfm");
    InstallFolder(o.Resources + "/config/images", root + "/config/images", ".png");
    if (fs::exists(o.AppDictionary)) InstallFile(o.AppDictionary, root + "/config/e3admin.lgf");
    if (fs::exists(o.DbDictionary)) InstallFile(o.DbDictionary, root + "/suite/e3db.lgf");
    for (const TDemoServer& s : kServers)
        InstallFile(o.PluginServer, root + "/servers/" + s.Key + "/" + s.Program);
    InstallFile(o.PluginServer, root + "/servers/fm/Dorvfm");
}

void WriteConfiguration(const TOptions& o) {
    const std::string& r = o.Root;
    WriteText(r + "/config/e3admin.conf",
              "[Location]\n"
              "APPL_HOME=" +
                  r +
                  "\n"
                  "FMConfigFile=" +
                  r +
                  "/suite/suite.ini\n"
                  "Backup=" +
                  r +
                  "/backup/\n"
                  "Export=" +
                  r +
                  "/export/\n"
                  "Import=" +
                  r +
                  "/import/\n"
                  "ImportDestFolderID=50003\n"
                  "ImportDestFolderName=Pasta Padr\u00e3o\n"
                  "ServiceStateDir=" +
                  r +
                  "/data/services\n"
                  "\n[General]\nDebugMode=2\n"
                  "\n[Common]\nStartupMode=0\n"
                  "\n[VersionInfo]\nFileVersion=1.0.0.42\n"
                  "\n[Help]\npt=https://help.cobaltrine.example/server-manager\n"
                  "\n[About]\n"
                  "; Contact details of the help desk shown by the about window. Each value is\n"
                  "; looked up in the dictionary with its blanks written \"_\"; an empty value\n"
                  "; hides its row. Keys: CustServContacts, PostAddress0 to PostAddress5, Phone,\n"
                  "; Fax, mail.\n"
                  ";Phone=+351 21 000 0000\n");
    std::string apps;
    for (const TDemoServer& s : kServers)
        apps += std::string(s.Key) + "=" + r + "/servers/" + s.Key + "/" + s.Program + ".ini\n";
    WriteText(r + "/suite/suite.ini",
              "[General]\n"
              "Default Language=en\n"
              "FormBuild=5.2.0.1012\n"
              "ServiceName=EMALVORIN_FM_Service\n"
              "CorbaPort=" +
                  std::to_string(kFileManagerPort) +
                  "\n"
                  "Application Name=" +
                  kFileManagerTitle +
                  "\n"
                  "Activated=1\n"
                  "Mandatory=1\n"
                  "DBChunkSize=262144\n"
                  "\n[Location]\n"
                  "APPL_HOME=" +
                  r +
                  "\n"
                  "ExeName=" +
                  r +
                  "/servers/fm/Dorvfm\n"
                  "DataBaseProduction=" +
                  r +
                  "/data/db/forms.fdb\n"
                  "DataBaseDemo=" +
                  r +
                  "/data/db/forms_demo.fdb\n"
                  "\n[eVUK Applications]\n" +
                  apps +
                  "\n[Live Update]\nDays=7\nUpdate=0\n"
                  "\n[Help]\nen=https://help.cobaltrine.example/server-manager\n");
    for (const TDemoServer& s : kServers) {
        const std::string dir = r + "/servers/" + s.Key + "/";
        WriteText(dir + s.Program + ".ini",
                  std::string("[General]\n") + "Application Name=" + s.Title + "\n" + "CorbaPort=" +
                      std::to_string(s.Port) + "\n" + "SOAPPort=" + std::to_string(s.Port + 100) +
                      "\n" + "Localize=" + std::to_string(s.Localize) + "\n" +
                      "FormType=" + std::to_string(s.FormType) + "\n" +
                      "Activated=1\nMandatory=0\nProdEnabled=1\n" + "FormBuild=" + s.FormBuild +
                      "\n" + "TemplateName=" + s.Title + "\n" + "TemplateDescription=" + s.Title +
                      "\n" + "TemplateType=" + s.TemplateType + "\n" + "ServiceName=EMALVORIN_" +
                      s.Program + "_Service\n" + "ServiceDisplayName=E-MALVORIN " + s.Title +
                      " Server\n" + "\n[Location]\n" + "ExeName=" + dir + s.Program + "\n");
        WriteText(dir + s.Program + "_bo.xml",
                  std::string("<?xml version=\"1.0\"?>\n<bo formtype=\"") + s.Key + "\"/>\n");
        WriteText(dir + s.Program + ".sessions",
                  std::string("# id;user info;state;log\n") + "S" + std::to_string(s.Port) +
                      "-1;Host: ws-014||User: maria.silva;Active;Session started||Form opened\n" + "S" +
                      std::to_string(s.Port) +
                      "-2;Host: ws-022||User: joao.pereira;Active;Session started\n");
    }
    // The file manager's program answers for the file manager's factory.
    WriteText(r + "/servers/fm/Dorvfm.ini",
              std::string("[General]\n") + "Application Name=" + kFileManagerTitle + "\n" +
                  "CorbaPort=" + std::to_string(kFileManagerPort) + "\n" +
                  "RepositoryId=" + tool::kFileManagerFactoryId + "\n" +
                  "ServiceDisplayName=E-MALVORIN " + kFileManagerTitle + " Server\n");
    for (const char* d : {"/backup", "/export", "/import", "/log", "/data/temp"})
        fs::create_directories(r + d);
}

// ---------------------------------------------------------------------------------------------
// Database rows

void Exec(d3::TLocalDataSet& db, const std::string& sql, const d3::ParamList& params = {}) {
    if (!db.ExecSQL(sql, params)) throw std::runtime_error("statement failed: " + sql);
}

void AddUser(d3::TLocalDataSet& db, int uid, const std::string& login, const std::string& first,
             const std::string& last, int type, int disabled, int parent, const std::string& digest,
             const std::vector<int>& groups) {
    Exec(db,
         "INSERT INTO EUSERS (UID, UNAME, UTYPE, UDISABLED, UADMIN, UP, UIDPARENT, UFIRSTNAME, "
         "ULASTNAME, UEMAIL) VALUES (:UID, :UNAME, :UTYPE, :UDISABLED, 0, :UP, :UIDPARENT, "
         ":UFIRSTNAME, :ULASTNAME, :UEMAIL)",
         {{"UID", d3::Value(uid)},
          {"UNAME", d3::Value(login)},
          {"UTYPE", d3::Value(type)},
          {"UDISABLED", d3::Value(disabled)},
          {"UP", digest.empty() ? d3::Value() : d3::Value(digest)},
          {"UIDPARENT", d3::Value(parent)},
          {"UFIRSTNAME", d3::Value(first)},
          {"ULASTNAME", d3::Value(last)},
          {"UEMAIL", d3::Value(type == 4 ? login + "@cobaltrine.example" : std::string())}});
    for (int g : groups)
        Exec(db, "INSERT INTO UINHERIT (UID, UIDP) VALUES (:UID, :UIDP)",
             {{"UID", d3::Value(uid)}, {"UIDP", d3::Value(g)}});
}

// Whether the procedure of a family files packages (its build is 1010 or later).
bool FilesPackages(int localize) {
    for (const TDemoServer& s : kServers) {
        if (s.Localize != localize) continue;
        const std::string build = s.FormBuild;
        return build.size() >= 4 && build.substr(build.size() - 4) >= "1010";
    }
    return false;
}

// A one-page PDF that shows `text`.
std::string MinimalPdf(const std::string& text) {
    const std::string content = "BT /F1 18 Tf 72 720 Td (" + text + ") Tj ET";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << "
        "/Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

struct TDemoApplication {
    const char* Reference;
    const char* Description;
    const char* Applicant;
    int Localize;
    const char* Status;
    int Folder;
    const char* Saved;
};

// The package a plug-in server of a package procedure files for an application: its header
// (naming the form type), the package data listing its files, the request, the application body,
// a drawing and the application's state file, packed into one ZIP at `zip`.
void WritePackage(const TDemoApplication& a, const TDemoServer& server, const std::string& desc,
                  const std::string& folder, const std::string& zip) {
    const std::string saved = a.Saved;  // dd.mm.yyyy
    const std::string produced = saved.substr(6, 4) + saved.substr(3, 2) + saved.substr(0, 2);
    const std::string applicant = a.Applicant;
    const size_t cut = applicant.rfind(' ');
    const std::string first = cut == std::string::npos ? applicant : applicant.substr(0, cut);
    const std::string last = cut == std::string::npos ? std::string() : applicant.substr(cut + 1);
    auto x = [](const std::string& t) { return u3::XMLEscape(t); };
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteText(folder + "/pkgheader.xml",
              head + "<package-header lang=\"pt\">\n  <application-software>\n" +
                  "    <software-name>" + server.Program + "</software-name>\n" +
                  "    <software-message>formType=" + server.Key +
                  ";formVersion=" + server.FormBuild +
                  "</software-message>\n  </application-software>\n" + "</package-header>\n");
    WriteText(folder + "/package-data.xml",
              head + "<package-data>\n  <application-request file=\"request.xml\"/>\n" +
                  "  <application-body file=\"application-body.pdf\"/>\n" +
                  "  <attachments>\n    <attachment file=\"drawing-1.pdf\"/>\n" +
                  "  </attachments>\n</package-data>\n");
    WriteText(folder + "/request.xml",
              head + "<pedido date-produced=\"" + produced + "\">\n  <file-reference-id>" +
                  x(a.Reference) + "</file-reference-id>\n  <titulo>" + x(desc) +
                  "</titulo>\n  <participantes>\n    <requerentes>\n      <requerente>\n" +
                  "        <livro-endereco>\n          <nome>" + x(first) + "</nome>\n" +
                  "          <sobrenome>" + x(last) + "</sobrenome>\n" +
                  "        </livro-endereco>\n      </requerente>\n    </requerentes>\n" +
                  "  </participantes>\n</pedido>\n");
    WriteText(folder + "/application-body.pdf", MinimalPdf(std::string(a.Reference) + " " + desc));
    WriteText(folder + "/drawing-1.pdf", MinimalPdf(std::string(a.Reference) + " sheet 1"));
    WriteText(folder + "/internal.xml",
              head + "<internal>\n  <formstatus>" + a.Status + "</formstatus>\n" +
                  "  <attachcount>2</attachcount>\n  <template-desription>" + x(server.Title) +
                  "</template-desription>\n</internal>\n");
    u3::TZipWriter w(zip);
    for (const char* name : {"pkgheader.xml", "package-data.xml", "request.xml",
                             "application-body.pdf", "drawing-1.pdf", "internal.xml"})
        w.AddFile(name, folder + "/" + name);
    w.Close();
}

void FillDatabase(const std::string& path, const TOptions& o, bool demo) {
    d3::TLocalDataSet db;
    db.DatabaseName = path;
    if (!db.Connect()) throw std::runtime_error("cannot open " + path);
    // Every row in one transaction: one write to the disk instead of one for each statement.
    db.StartTransaction();
    // Logins are required; folder rights are in force.
    Exec(db, "UPDATE EUSERS SET UDISABLED = 0, UADMIN = 0 WHERE UID = 0");
    Exec(db, "UPDATE EUSERS SET UP = :UP WHERE UID = 10001",
         {{"UP", d3::Value(tool::PasswordDigest(o.Password))}});

    // Groups, users and folders.
    AddUser(db, 30010, "Patent attorneys", "", "", 3, 0, 0, "", {});
    AddUser(db, 30011, "Paralegals", "", "", 3, 0, 0, "", {});
    AddUser(db, 10002, "msilva", "Maria", "Silva", 4, 0, 0, tool::PasswordDigest("msilva-2026"),
            {30010, 30000});
    AddUser(db, 10003, "jpereira", "Jo\u00e3o", "Pereira", 4, 0, 0,
            tool::PasswordDigest("jpereira-2026"), {30010});
    AddUser(db, 10004, "acosta", "Ana", "Costa", 4, 0, 0, tool::PasswordDigest("acosta-2026"),
            {30011});
    AddUser(db, 10005, "rmendes", "Rui", "Mendes", 4, 1, 0, tool::PasswordDigest("rmendes-2026"),
            {30011});
    AddUser(db, 50100, "Clients A-M", "", "", 6, 0, 50003, "", {});
    AddUser(db, 50101, "Clients N-Z", "", "", 6, 0, 50003, "", {});
    AddUser(db, 50102, "Renewals 2026", "", "", 6, 0, 50100, "", {});
    for (int folder : {50100, 50101, 50102})
        Exec(db, "INSERT INTO UPERM (UID, UID_OBJ, UID_OWNER) VALUES (:UID, 209, :OWNER)",
             {{"UID", d3::Value(folder)}, {"OWNER", d3::Value(30010)}});
    Exec(db, "INSERT INTO UPERM (UID, UID_OBJ, UID_OWNER) VALUES (50101, 209, 30011)");

    // Filed applications, their forms and stored files.
    const TDemoApplication apps[] = {
        {"PT-2026-0001", "Heat exchanger with spiral fins", "Ventura Engenharia SA", 1, "C", 50100,
         "14.01.2026"},
        {"PT-2026-0002", "Biodegradable coffee capsule", "Grao Dourado Lda", 1, "R", 50100,
         "02.02.2026"},
        {"PT-2026-0003", "Solar tracker controller", "Atlantic Solar SA", 1, "S", 50101,
         "19.02.2026"},
        {"PT-2026-0004", "Cork composite panel", "Corticeira Norte SA", 1, "F", 50102,
         "03.03.2026"},
        {"TM-2026-0011", "Word mark LUMIAR", "Lumiar Textil Lda", 2, "C", 50101, "21.01.2026"},
        {"TM-2026-0012", "Figurative mark Sardinha", "Conservas do Mar SA", 2, "F", 50003,
         "11.03.2026"},
        {"DS-2026-0021", "Ceramic tableware set", "Vista Ceramica SA", 3, "R", 50003, "27.02.2026"},
        {"PT-2025-0907", "Draft: water filter cartridge", "Ventura Engenharia SA", 1, "T", 50000,
         "05.11.2025"},
        {"DS-2026-0022", "Pendant lamp family", "Luz Atlantica Lda", 3, "C", 50100, "16.03.2026"},
    };
    const std::string scratch = o.Root + "/data/temp/make-demo";
    fs::create_directories(scratch);
    int seq = 2000, formId = 3000;
    for (const TDemoApplication& a : apps) {
        ++seq;
        ++formId;
        const std::string desc = demo ? std::string("[Demo] ") + a.Description : a.Description;
        Exec(db,
             std::string("INSERT INTO PATAPPL (APPLSEQNO, LICNO, INSTTIMESTMP, REFNO, APPLSUBDATE, "
                         "APPKEYWRD, APPROUTE, APPDIR, APPSTATUS, APPSTATUSINT, FORMAPPL) VALUES "
                         "(:SEQ, :LICNO, '") +
                 a.Saved + "', :REFNO, '" + a.Saved +
                 "', :KEYWORD, 'NAT', :DIR, :STATUS, 0, :FORMAPPL)",
             {{"SEQ", d3::Value(seq)},
              {"LICNO", d3::Value("L-" + std::to_string(seq))},
              {"REFNO", d3::Value(std::string(a.Reference))},
              {"KEYWORD", d3::Value(desc)},
              {"DIR", d3::Value("applications/" + std::string(a.Reference))},
              {"STATUS", d3::Value(std::string(a.Status))},
              {"FORMAPPL", d3::Value(a.Localize)}});
        Exec(db,
             std::string("INSERT INTO FORMS (FORMID, APPLSEQNO, UID, FORMTYP, PERSNAMLEGAL, "
                         "APPLRECNO, CODEPAGE, FILLANG, FOLDERID, FORMVALID, REDVALIDCOUNT, "
                         "YELLOWVALIDCOUNT, GREENVALIDCOUNT, ATTACHCOUNT, LASTSAVED, RETRY, "
                         "SENDER, DESCRIPTION) VALUES (:FORMID, :SEQ, 10002, 1, :APPLICANT, "
                         ":RECNO, 1252, 'pt', :FOLDER, 1, 0, 1, 12, 2, '") +
                 a.Saved + "', 0, 'msilva', :DESCRIPTION)",
             {{"FORMID", d3::Value(formId)},
              {"SEQ", d3::Value(seq)},
              {"APPLICANT", d3::Value(std::string(a.Applicant))},
              {"RECNO", d3::Value(std::string(a.Reference))},
              {"FOLDER", d3::Value(a.Folder)},
              {"DESCRIPTION", d3::Value(desc)}});
        const TDemoServer* server = nullptr;
        for (const TDemoServer& sv : kServers)
            if (sv.Localize == a.Localize) server = &sv;
        if (server && FilesPackages(a.Localize)) {
            // A package procedure keeps the application's package in the file store.
            const std::string zip = scratch + "/" + a.Reference + ".zip";
            WritePackage(a, *server, desc, scratch + "/package", zip);
            if (!d3::StoreFileInDB(db, zip, formId, 0))
                throw std::runtime_error(std::string("cannot store the package of ") + a.Reference);
            fs::remove(zip);
            continue;
        }
        // Two files in the file store: the request and a drawing sheet.
        const std::string request = scratch + "/request.xml";
        WriteText(request, std::string("<?xml version=\"1.0\"?>\n<request reference=\"") +
                               a.Reference + "\">\n  <title>" + a.Description +
                               "</title>\n  <applicant>" + a.Applicant +
                               "</applicant>\n</request>\n");
        const std::string drawing = scratch + "/drawing-1.txt";
        WriteText(drawing, std::string(4096, '#'));
        d3::StoreFileInDB(db, request, formId, 1);
        d3::StoreFileInDB(db, drawing, formId, 2);
    }
    Exec(db, "SET GENERATOR GEN_PATAPPL TO 3000");
    Exec(db, "SET GENERATOR GEN_FORMS TO 4000");

    // History journal: logins and logouts of the servers' users.
    const char* users[] = {"10002", "10003", "10004"};
    int id = 0;
    for (int day = 1; day <= 12; ++day) {
        for (int k = 0; k < 3; ++k) {
            const int localize = kServers[(day + k) % 3].Localize;
            const std::string date = (day < 10 ? "0" : "") + std::to_string(day) + ".03.2026";
            for (int type = 0; type < 2; ++type) {
                ++id;
                // A working day: logged in in the morning, out in the late afternoon.
                char time[16];
                const int minutes = type == 0 ? 8 * 60 + 5 + 17 * k + (day * 7) % 40
                                              : 17 * 60 + 2 + 11 * k + (day * 13) % 50;
                std::snprintf(time, sizeof time, " %02d:%02d:%02d", minutes / 60, minutes % 60,
                              (day * 31 + k * 17 + type * 7) % 60);
                Exec(db,
                     "INSERT INTO JOURNAL (ID_JOURNAL, ID_LOCALIZE, UID, JNDATE, JNTYPE, "
                     "JNDESCRIPTION) VALUES (:ID, :LOC, :UID, '" +
                         date + time + "', :TYPE, :TEXT)",
                     {{"ID", d3::Value(id)},
                      {"LOC", d3::Value(localize * 100 + 1)},
                      {"UID", d3::Value(std::stoi(users[k]))},
                      {"TYPE", d3::Value(type)},
                      {"TEXT", d3::Value(std::string(type == 0 ? tool::kJournalLoggedIn
                                                               : tool::kJournalLoggedOut) +
                                         " from ws-0" + std::to_string(14 + k))}});
            }
        }
    }
    Exec(db, "SET GENERATOR GEN_JOURNAL TO 1000");

    // Record locks held by sessions of the servers.
    const std::string patentIni = o.Root + "/servers/patent/PatentServer.ini";
    const std::string tmIni = o.Root + "/servers/trademark/TrademarkServer.ini";
    const struct {
        int Record;
        const char* Table;
        std::string Attr;
        const char* Taken;
    } locks[] = {
        {2002, "PATAPPL",
         "LOCK\r\nS50111-1=" + patentIni + "\r\n\r\nHost: ws-014 User: maria.silva",
         "12.03.2026 09:41:07"},
        {3002, "FORMS", "LOCK\r\nS50111-1=" + patentIni + "\r\n\r\nHost: ws-014 User: maria.silva",
         "12.03.2026 09:41:08"},
        {2005, "PATAPPL", "LOCK\r\nS50112-2=" + tmIni + "\r\n\r\nHost: ws-022 User: joao.pereira",
         "12.03.2026 14:03:55"},
    };
    for (const auto& l : locks)
        Exec(db,
             "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR, LI_DATE) VALUES (:ID, :NAME, "
             ":ATTR, '" +
                 std::string(l.Taken) + "')",
             {{"ID", d3::Value(l.Record)},
              {"NAME", d3::Value(std::string(l.Table))},
              {"ATTR", d3::Value(l.Attr)}});
    db.Commit();
    db.Disconnect();
    fs::remove_all(scratch);
}

void RegisterServices(const TOptions& o) {
    auto services = platform::MakePosixServices(o.Root + "/data/services");
    for (const TDemoServer& s : kServers) {
        if (!s.AsService) continue;
        platform::ServiceConfig cfg;
        cfg.name = std::string("EMALVORIN_") + s.Program + "_Service";
        cfg.displayName = std::string("E-MALVORIN ") + s.Title + " Server";
        cfg.binaryPath = o.Root + "/servers/" + s.Key + "/" + s.Program;
        cfg.args = {"--service"};
        cfg.startType = int(platform::StartType::Automatic);
        if (!services->Exists(cfg.name)) services->Create(cfg);
    }
}

// Gives every folder and file of the installation to the account and the group: the folders
// of the programs (bin, servers), the service registry (data/services, whose records name
// programs to start) and the programs only the account writes; every other folder
// is the group's to write (set-group-ID, so that what is made there stays the group's) and its
// files the group's to read and write. Never through a symbolic link.
void GiveToAccount(const TOptions& o) {
    const std::size_t colon = o.Account.find(':');
    const std::string user = o.Account.substr(0, colon);
    const passwd* pw = ::getpwnam(user.c_str());
    if (!pw) throw std::runtime_error("no account " + user);
    const uid_t uid = pw->pw_uid;
    gid_t gid = pw->pw_gid;
    if (colon != std::string::npos) {
        const group* gr = ::getgrnam(o.Account.substr(colon + 1).c_str());
        if (!gr) throw std::runtime_error("no group " + o.Account.substr(colon + 1));
        gid = gr->gr_gid;
    }
    const auto give = [&](const fs::path& path, mode_t mode) {
        // A file installed as a hard link (the program, its servers, its dictionaries) is
        // copied first: the build's own file stays as it is.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
            const fs::path copy = path.string() + ".~copy";
            fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
            fs::rename(copy, path);
        }
        if (::lchown(path.c_str(), uid, gid) != 0 || ::chmod(path.c_str(), mode) != 0)
            throw std::runtime_error("cannot give " + path.string() + " to " + o.Account + ": " +
                                     std::strerror(errno));
    };
    const fs::path root(o.Root);
    const auto programs = [&root](const fs::path& p) {
        const fs::path rel = p.lexically_relative(root);
        const std::string top = rel.empty() ? std::string() : rel.begin()->string();
        const std::string path = rel.generic_string();
        return top == "bin" || top == "servers" || path == "data/services" ||
               path.rfind("data/services/", 0) == 0;
    };
    // Root's own engine lock folder, made by this run's engine when root made the installation,
    // is no folder of the account's.
    std::error_code ec;
    fs::remove_all(root / "data" / "firebird-lock-root", ec);
    give(root, 02750);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st)) continue;
        if (fs::is_directory(st))
            give(it->path(), programs(it->path()) ? 02750 : 02770);
        else if (fs::is_regular_file(st))
            give(it->path(), (fs::status(it->path()).permissions() & fs::perms::owner_exec) !=
                                     fs::perms::none
                                 ? 0750
                                 : (programs(it->path()) ? 0640 : 0660));
    }
}

// The installed database server's programs as the declared servers of root's part: its
// guardian (with the arguments the jobs start it with) and its server, by their real paths, as
// the owner of its security database's folder; none where no server is installed.
std::string DeclaredDatabaseServer() {
    Firebird::IConfigManager* config = Firebird::fb_get_master_interface()->getConfigManager();
    struct stat st {};
    const char* secdb = config->getDirectory(Firebird::IConfigManager::DIR_SECDB);
    const passwd* pw = secdb && *secdb && ::stat(secdb, &st) == 0 && S_ISDIR(st.st_mode) &&
                               st.st_uid != 0
                           ? ::getpwuid(st.st_uid)
                           : nullptr;
    if (!pw) return {};
    std::string lines;
    for (unsigned code : {Firebird::IConfigManager::DIR_SBIN, Firebird::IConfigManager::DIR_BIN})
        if (const char* dir = config->getDirectory(code); dir && *dir)
            for (const char* name : {"fbguard", "firebird"}) {
                std::error_code ec;
                const fs::path real = fs::canonical(fs::path(dir) / name, ec);
                const std::string line = std::string(pw->pw_name) + " " + real.string() +
                                         (std::string(name) == "fbguard" ? " -daemon -forever" : "") +
                                         "\n";
                if (!ec && lines.find(line) == std::string::npos) lines += line;
            }
    return lines;
}

// Installs the program root runs apart from the installation, in root's folders that nobody
// else may write: the program and its module, the start-up configuration (the installation's,
// naming it) and the declared servers.
void InstallForRoot(const TOptions& o) {
    const fs::path prefix(o.Prefix);
    for (const fs::path& dir : {prefix, prefix / "bin", prefix / "config"}) {
        fs::create_directories(dir);
        if (::lchown(dir.c_str(), 0, 0) != 0 || ::chmod(dir.c_str(), 0755) != 0)
            throw std::runtime_error("cannot give " + dir.string() + " to root: " +
                                     std::strerror(errno));
    }
    // Each file is made whole under a name of its own, given to root and renamed into place.
    const auto place = [](const fs::path& to, mode_t mode, const auto& make) {
        const fs::path part = to.string() + ".~new";
        fs::remove(part);
        make(part);
        if (::lchown(part.c_str(), 0, 0) != 0 || ::chmod(part.c_str(), mode) != 0)
            throw std::runtime_error("cannot give " + to.string() + " to root: " +
                                     std::strerror(errno));
        fs::rename(part, to);
    };
    const auto copy = [&place](const std::string& from, const fs::path& to, mode_t mode) {
        place(to, mode, [&from](const fs::path& part) { fs::copy_file(from, part); });
    };
    copy(o.Program, prefix / "bin/e3admin", 0755);
    copy(o.CorbaModule, prefix / "bin" / fs::path(o.CorbaModule).filename(), 0644);
    const fs::path conf = prefix / "config/e3admin.conf";
    if (!o.Refresh || !fs::exists(conf)) copy(o.Root + "/config/e3admin.conf", conf, 0644);
    const fs::path servers = prefix / "config/e3admin.servers";
    if (!fs::exists(servers))
        place(servers, 0644, [](const fs::path& part) {
            WriteText(part.string(),
                      "# The servers root's part starts and stops for another account, one a "
                      "line:\n# <account> <program (its real path)> [<argument>...]\n" +
                          DeclaredDatabaseServer());
        });
}

int Usage() {
    std::fprintf(stderr,
                 "usage: make-demo <folder> [--password <text>] [--refresh] "
                 "[--account <account>[:<group>] [--prefix <folder>]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--password" && i + 1 < argc)
            o.Password = argv[++i];
        else if (a == "--refresh")
            o.Refresh = true;
        else if (a == "--account" && i + 1 < argc)
            o.Account = argv[++i];
        else if (a == "--prefix" && i + 1 < argc)
            o.Prefix = argv[++i];
        else if (!a.empty() && a[0] != '-' && o.Root.empty())
            o.Root = a;
        else
            return Usage();
    }
    if (o.Root.empty() || (!o.Prefix.empty() && o.Account.empty())) return Usage();
    if (tool::PasswordDigest(o.Password).empty()) {
        std::fprintf(stderr, "make-demo: the password must be Windows-1252 text\n");
        return 2;
    }
    try {
        o.Root = fs::absolute(o.Root).lexically_normal().string();
        while (o.Root.size() > 1 && o.Root.back() == '/') o.Root.pop_back();
        if (!o.Account.empty() && o.Prefix.empty())
            o.Prefix = "/opt/e3admin/" + fs::path(o.Root).filename().string();
        if (!o.Prefix.empty()) o.Prefix = fs::absolute(o.Prefix).lexically_normal().string();
        InstallProgram(o);
        if (o.Refresh) {
            if (!o.Account.empty()) GiveToAccount(o);
            if (!o.Prefix.empty()) InstallForRoot(o);
            return 0;
        }
        if (fs::exists(o.Root + "/data/db/forms.fdb")) {
            std::fprintf(stderr, "make-demo: %s already holds an installation\n", o.Root.c_str());
            return 1;
        }
        WriteConfiguration(o);
        fs::create_directories(o.Root + "/data/db");
        // The data folder and its database folder are the installation's group's to write
        // (chgrp them to share the installation, or give it an account with --account), and
        // what is made in them stays the group's (set-group-ID). Not sticky: a member's
        // restore or compaction renames its new database over another member's.
        for (const char* d : {"/data", "/data/db"})
            if (::chmod((o.Root + d).c_str(), 02770) != 0)
                throw std::runtime_error("cannot give " + o.Root + d + " its rights: " +
                                         std::strerror(errno));
        d3::PrepareEmbeddedEngine(o.Root + "/data/firebird-lock");
        const d3::DatabaseSettings& account = d3::DatabaseSettings::Get();
        const std::string production = o.Root + "/data/db/forms.fdb";
        const std::string demo = o.Root + "/data/db/forms_demo.fdb";
        d3::CreateFormsDatabase(production, account.UserName, account.Password);
        // The demo database starts from the same empty schema: a copy of the file is quicker
        // than running the script again.
        fs::copy_file(production, demo);
        FillDatabase(production, o, false);
        FillDatabase(demo, o, true);
        RegisterServices(o);
        if (!o.Account.empty()) GiveToAccount(o);
        if (!o.Prefix.empty()) InstallForRoot(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-demo: %s\n", e.what());
        return 1;
    }
    std::printf("Demo installation made in %s\n", o.Root.c_str());
    if (!o.Prefix.empty())
        std::printf("Root starts it as %s/bin/e3admin (sudo %s/bin/e3admin).\n", o.Prefix.c_str(),
                    o.Prefix.c_str());
    std::printf("Log in as \"Administrator\" with the password \"%s\".\n", o.Password.c_str());
    return 0;
}

// GetCardapio's and GetStlPratos' answers for the odd cases of a cycle menu (see
// TstServer::loadOddCycleMenu), byte for byte as the server gave them before the cycle menu
// was read straight into the answer. Kept apart from the test class: moc does not read raw
// string literals.

#include "cyclemenu_answers.h"

namespace fixture {

// Builds the table of pinned answers on the first call and hands the same list to later callers.
// Each entry gives a label for the case, the method called, its parameters as JSON text and the
// full JSON-RPC response expected. The errors depend on the pair of codes: cycle 00010 with
// pattern P0002 succeeds with empty rows, cycle 00011 with the same pattern gives the pattern
// error, and cycle 00099 gives the cycle error. GetCardapio repeats an error in four result slots
// after four nulls, while GetStlPratos puts it in one string behind an ampersand.
const QList<PinnedAnswer> &pinnedCycleMenuAnswers()
{
    // Adjacent literals join with nothing between them, so source line breaks add no bytes, but a
    // space or comma inside a piece counts. In the raw pieces a backslash is literal: \n stays two
    // characters, the JSON escape, not a real newline. The parameters are ordinary literals and
    // need a second level of escaping, so \\\" reaches the server as \". A piece ends at the first
    // parenthesis followed by a quote, so split pieces elsewhere. Accents and the emoji stand
    // unescaped, so saving the file in another encoding changes the expected bytes.
    static const QList<PinnedAnswer> answers = {
        {"GetCardapio, the odd cycle", "GetCardapio", "[\"00010\",\"P0001\"]",
         R"({"jsonrpc":"2.0","result":[null,null,null,null,{"ok":true,"data":{"fields":[{"name":"CDSERVPADR","type":"string","size":5},)"
         R"({"name":"CDPADCICLO","type":"string","size":5},{"name":"NRSEQCNFCICLO","type":"float","size":0},)"
         R"({"name":"NRORDCNFCICLO","type":"float","size":0},{"name":"CDTIPOPRAT","type":"string","size":2},)"
         R"({"name":"NMTIPOPRAT","type":"string","size":40}],"rows":[["P0001","P0001",2,1,"AR","ARROZ"],)"
         R"(["P0001","P0001",1,2,"FE","FEIJÃO \"PRETO\" \\ ½"],["P0001","P0001",3,3,"SO","SOBREMESA"]]}},)"
         R"({"ok":true,"data":{"fields":[{"name":"CDCARDCICLO","type":"string","size":5},)"
         R"({"name":"CDPADCICLO","type":"string","size":5},{"name":"CDSERVPADR","type":"string","size":5},)"
         R"({"name":"NRCARDCICLO","type":"string","size":3},{"name":"NRDIASEMCICLO","type":"float","size":0},)"
         R"({"name":"CDOPERADOR","type":"string","size":12},{"name":"DTULTATU","type":"datetime","size":0}],)"
         R"("rows":[["00010","P0001","P0001","001",2,"OPA",null],["00010","P0001","P0001","002",3,null,null],)"
         R"(["00010","P0001","P0001","003",4,null,null],)"
         R"(["00010","P0001","P0001","004",5,"OPA","2026-12-18T10:11:12"],)"
         R"(["00010","P0001","P0001","005",6,"OPA",null],["00010","P0001","P0001","006",7,"OPA",null],)"
         R"(["00010","P0001","P0001","007",1,"OPA",null]]}},)"
         R"({"ok":true,"data":{"fields":[{"name":"CDCARDCICLO","type":"string","size":5},)"
         R"({"name":"CDPADCICLO","type":"string","size":5},{"name":"NRCARDCICLO","type":"string","size":3},)"
         R"({"name":"NMTIPOPRAT","type":"string","size":46},{"name":"NRSEQCARDCICLO","type":"float","size":0},)"
         R"({"name":"NRORDCNFCICLO","type":"float","size":0},{"name":"CDTIPOPRAT","type":"string","size":2},)"
         R"({"name":"CDFILAUXPRAT","type":"string","size":4},{"name":"CDPRATO","type":"string","size":10},)"
         R"({"name":"VRPECONSCARDCICLO","type":"float","size":0},{"name":"NMPRATO","type":"string","size":40}],)"
         R"("rows":[["00010","P0001","001","001ARARROZ",2,1,"AR","0001","0101000001",100,"ARROZ BRANCO"],)"
         R"(["00010","P0001","001","002FEFEIJÃO \"PRETO\" \\ ½",1,2,"FE","0001","0201000001",50.5,"FEIJÃO CARIOCA"],)"
         R"(["00010","P0001","002","003SOSOBREMESA",3,3,"SO","0001","0901000001",null,"PUDIM DE LEITE"],)"
         R"(["00010","P0001","003","001ARARROZ",2,1,"AR","0001","0301000001",0.125,""],)"
         R"(["00010","P0001","003","004SUSUCO Çç",4,4,"SU","0001","0401000001",1e-07,"TORTA \"DA VOVÓ\" C:\\ 🍰\tfria/\u0001"],)"
         R"(["00010","P0001","003","005FEFEIJÃO \"PRETO\" \\ ½",1,5,"FE","0001","0401000001",33.333333333333336,"TORTA \"DA VOVÓ\" C:\\ 🍰\tfria/\u0001"],)"
         R"(["00010","P0001","005","003FEFEIJÃO \"PRETO\" \\ ½",1,3,"FE","0001","0201000001",20,"FEIJÃO CARIOCA"],)"
         R"(["00010","P0001","005","003SOSOBREMESA",3,3,"SO","0001","0901000001",10,"PUDIM DE LEITE"],)"
         R"(["00010","P0001","006","002ARARROZ",2,2,"AR","0001","0301000001",40,""],)"
         R"(["00010","P0001","006","002SUSUCO Çç",4,2,"SU","0001","0401000001",30,"TORTA \"DA VOVÓ\" C:\\ 🍰\tfria/\u0001"],)"
         R"(["00010","P0001","006","002SOSOBREMESA",5,2,"SO","0001","0101000001",50,"ARROZ BRANCO"],)"
         R"(["00010","P0001","007","003SOSOBREMESA",3,3,"SO","0001","0101000001",250,"ARROZ BRANCO"]]}},)"
         R"({"ok":true,"data":{"fields":[{"name":"NRCICLO","type":"string","size":4},)"
         R"({"name":"NMTIPOPRAT","type":"string","size":46},{"name":"VALORES","type":"float","size":0}],)"
         R"("rows":[["0012","001ARARROZ",1],["0012","002FEFEIJÃO \"PRETO\" \\ ½",1],["0012","003SOSOBREMESA",0],)"
         R"(["0023","001ARARROZ",0],["0023","002FEFEIJÃO \"PRETO\" \\ ½",0],["0023","003SOSOBREMESA",1],)"
         R"(["0034","001ARARROZ",1],["0034","002FEFEIJÃO \"PRETO\" \\ ½",1],["0034","003SOSOBREMESA",0],)"
         R"(["0045","001ARARROZ",0],["0045","002FEFEIJÃO \"PRETO\" \\ ½",0],["0045","003SOSOBREMESA",0],)"
         R"(["0056","001ARARROZ",0],["0056","002FEFEIJÃO \"PRETO\" \\ ½",1],["0056","003SOSOBREMESA",1],)"
         R"(["0067","001ARARROZ",1],["0067","002FEFEIJÃO \"PRETO\" \\ ½",0],["0067","003SOSOBREMESA",0],)"
         R"(["0071","001ARARROZ",0],["0071","002FEFEIJÃO \"PRETO\" \\ ½",0],["0071","003SOSOBREMESA",1]]}}],"id":1})"},
        {"GetCardapio, a pattern without configuration", "GetCardapio", "[\"00010\",\"P0002\"]",
         R"({"jsonrpc":"2.0","result":[null,null,null,null,{"ok":true,"data":{"fields":[{"name":"CDSERVPADR","type":"string","size":5},)"
         R"({"name":"CDPADCICLO","type":"string","size":5},{"name":"NRSEQCNFCICLO","type":"float","size":0},)"
         R"({"name":"NRORDCNFCICLO","type":"float","size":0},{"name":"CDTIPOPRAT","type":"string","size":2},)"
         R"({"name":"NMTIPOPRAT","type":"string","size":40}],"rows":[]}},)"
         R"({"ok":true,"data":{"fields":[{"name":"CDCARDCICLO","type":"string","size":5},)"
         R"({"name":"CDPADCICLO","type":"string","size":5},{"name":"CDSERVPADR","type":"string","size":5},)"
         R"({"name":"NRCARDCICLO","type":"string","size":3},{"name":"NRDIASEMCICLO","type":"float","size":0},)"
         R"({"name":"CDOPERADOR","type":"string","size":12},{"name":"DTULTATU","type":"datetime","size":0}],)"
         R"("rows":[]}},{"ok":true,"data":{"fields":[{"name":"CDCARDCICLO","type":"string","size":5},)"
         R"({"name":"CDPADCICLO","type":"string","size":5},{"name":"NRCARDCICLO","type":"string","size":3},)"
         R"({"name":"NMTIPOPRAT","type":"string","size":46},{"name":"NRSEQCARDCICLO","type":"float","size":0},)"
         R"({"name":"NRORDCNFCICLO","type":"float","size":0},{"name":"CDTIPOPRAT","type":"string","size":2},)"
         R"({"name":"CDFILAUXPRAT","type":"string","size":4},{"name":"CDPRATO","type":"string","size":10},)"
         R"({"name":"VRPECONSCARDCICLO","type":"float","size":0},{"name":"NMPRATO","type":"string","size":40}],)"
         R"("rows":[]}},{"ok":true,"data":{"fields":[{"name":"NRCICLO","type":"string","size":4},)"
         R"({"name":"NMTIPOPRAT","type":"string","size":46},{"name":"VALORES","type":"float","size":0}],)"
         R"("rows":[]}}],"id":1})"},
        {"GetCardapio, a cycle without days", "GetCardapio", "[\"00011\",\"P0001\"]",
         R"({"jsonrpc":"2.0","result":[null,null,null,null,{"ok":true,"data":{"fields":[{"name":"CDSERVPADR","type":"string","size":5},)"
         R"({"name":"CDPADCICLO","type":"string","size":5},{"name":"NRSEQCNFCICLO","type":"float","size":0},)"
         R"({"name":"NRORDCNFCICLO","type":"float","size":0},{"name":"CDTIPOPRAT","type":"string","size":2},)"
         R"({"name":"NMTIPOPRAT","type":"string","size":40}],"rows":[["P0001","P0001",2,1,"AR","ARROZ"],)"
         R"(["P0001","P0001",1,2,"FE","FEIJÃO \"PRETO\" \\ ½"],["P0001","P0001",3,3,"SO","SOBREMESA"]]}},)"
         R"({"ok":true,"data":{"fields":[{"name":"CDCARDCICLO","type":"string","size":5},)"
         R"({"name":"CDPADCICLO","type":"string","size":5},{"name":"CDSERVPADR","type":"string","size":5},)"
         R"({"name":"NRCARDCICLO","type":"string","size":3},{"name":"NRDIASEMCICLO","type":"float","size":0},)"
         R"({"name":"CDOPERADOR","type":"string","size":12},{"name":"DTULTATU","type":"datetime","size":0}],)"
         R"("rows":[]}},{"ok":true,"data":{"fields":[{"name":"CDCARDCICLO","type":"string","size":5},)"
         R"({"name":"CDPADCICLO","type":"string","size":5},{"name":"NRCARDCICLO","type":"string","size":3},)"
         R"({"name":"NMTIPOPRAT","type":"string","size":46},{"name":"NRSEQCARDCICLO","type":"float","size":0},)"
         R"({"name":"NRORDCNFCICLO","type":"float","size":0},{"name":"CDTIPOPRAT","type":"string","size":2},)"
         R"({"name":"CDFILAUXPRAT","type":"string","size":4},{"name":"CDPRATO","type":"string","size":10},)"
         R"({"name":"VRPECONSCARDCICLO","type":"float","size":0},{"name":"NMPRATO","type":"string","size":40}],)"
         R"("rows":[]}},{"ok":true,"data":{"fields":[{"name":"NRCICLO","type":"string","size":4},)"
         R"({"name":"NMTIPOPRAT","type":"string","size":46},{"name":"VALORES","type":"float","size":0}],)"
         R"("rows":[]}}],"id":1})"},
        {"GetCardapio, an unknown cycle", "GetCardapio", "[\"00099\",\"P0001\"]",
         R"({"jsonrpc":"2.0","result":[null,null,null,null,{"ok":false,"error":"Ciclo não cadastrado."},)"
         R"({"ok":false,"error":"Ciclo não cadastrado."},{"ok":false,"error":"Ciclo não cadastrado."},)"
         R"({"ok":false,"error":"Ciclo não cadastrado."}],"id":1})"},
        {"GetCardapio, an unknown pattern", "GetCardapio", "[\"00011\",\"P0002\"]",
         R"({"jsonrpc":"2.0","result":[null,null,null,null,{"ok":false,"error":"Padrão de ciclo não cadastrado."},)"
         R"({"ok":false,"error":"Padrão de ciclo não cadastrado."},)"
         R"({"ok":false,"error":"Padrão de ciclo não cadastrado."},)"
         R"({"ok":false,"error":"Padrão de ciclo não cadastrado."}],"id":1})"},
        {"GetStlPratos, the odd cycle", "GetStlPratos", "[\"00010\",\"P0001\",\"Total \\\"dia\\\"\"]",
         R"({"jsonrpc":"2.0","result":["001001ARARROZ%%0101000001%%ARROZ BRANCO||100??0001\n)"
         R"(001002FEFEIJÃO \"PRETO\" \\ ½%%0201000001%%FEIJÃO CARIOCA||50,5??0001\n001Total \"dia\"%%%%||??\n)"
         R"(002003SOSOBREMESA%%0901000001%%PUDIM DE LEITE||??0001\n002Total \"dia\"%%%%||??\n)"
         R"(003001ARARROZ%%0301000001%%||0,125??0001\n)"
         R"(003004SUSUCO Çç%%0401000001%%TORTA \"DA VOVÓ\" C:\\ 🍰\tfria/\u0001||1E-07??0001\n)"
         R"(003005FEFEIJÃO \"PRETO\" \\ ½%%0401000001%%TORTA \"DA VOVÓ\" C:\\ 🍰\tfria/\u0001||33,3333333333333??0001\n)"
         R"(003Total \"dia\"%%%%||??\n004Total \"dia\"%%%%||??\n)"
         R"(005003FEFEIJÃO \"PRETO\" \\ ½%%0201000001%%FEIJÃO CARIOCA||20??0001\n)"
         R"(005003SOSOBREMESA%%0901000001%%PUDIM DE LEITE||10??0001\n005Total \"dia\"%%%%||??\n)"
         R"(006002ARARROZ%%0301000001%%||40??0001\n006002SOSOBREMESA%%0101000001%%ARROZ BRANCO||50??0001\n)"
         R"(006002SUSUCO Çç%%0401000001%%TORTA \"DA VOVÓ\" C:\\ 🍰\tfria/\u0001||30??0001\n006Total \"dia\"%%%%||??\n)"
         R"(007003SOSOBREMESA%%0101000001%%ARROZ BRANCO||250??0001\n007Total \"dia\"%%%%||??",null],"id":1})"},
        {"GetStlPratos, a cycle without days", "GetStlPratos", "[\"00011\",\"P0001\",\"Total\"]",
         R"({"jsonrpc":"2.0","result":["",null],"id":1})"},
        {"GetStlPratos, an unknown cycle", "GetStlPratos", "[\"00099\",\"P0001\",\"Total\"]",
         R"({"jsonrpc":"2.0","result":["&Ciclo não cadastrado.",null],"id":1})"},
    };
    // The reference stays valid until static objects are destroyed at exit. When editing entries,
    // keep the two methods' formats apart: the price 1e-07 in GetCardapio is 1E-07 in
    // GetStlPratos, and 33.333333333333336 becomes 33,3333333333333. Day 006 lists AR, SU, SO in
    // the first but AR, SO, SU in the second. A day without dishes, such as 004, still gets its
    // total line, and the last line has no trailing \n. In GetCardapio's last table the counts
    // follow NRSEQCARDCICLO, not the type: day 006's SO dish has sequence 5, not the configured 3,
    // so row 0067 shows 0 for SOBREMESA.
    return answers;
}

} // namespace fixture
